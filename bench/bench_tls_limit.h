// The limit of TLS passive checks: a minimal server written directly on
// mbed TLS that does the agent's handshake with one forced suite and curve,
// reads one request, answers it framed and closes. Everything that does not
// depend on the connection (configuration, credentials, random generator,
// session object) is made once per thread.
#ifndef BENCH_TLS_LIMIT_H
#define BENCH_TLS_LIMIT_H

#include <memory>
#include <string>

struct tls_limit_params
{
	bool psk = false;  // false: certificates, the client's verified
	std::string suite;  // the library's name of the one suite allowed
	std::string curve;  // the library's name of the one curve allowed
	std::string ca_file, cert_file, key_file;
	std::string psk_hex, psk_identity;
};

class tls_limit_server
{
public:
	// Starts the threads on a free loopback port; a failure ends the program.
	tls_limit_server(const tls_limit_params& params, int threads);
	~tls_limit_server();
	tls_limit_server(const tls_limit_server&) = delete;
	tls_limit_server& operator=(const tls_limit_server&) = delete;

	unsigned short port() const;
	// The suite and curve of the first handshake completed, as the library
	// names them ("" before one).
	std::string negotiated() const;

private:
	struct state;
	std::unique_ptr<state> state_;
};

#endif

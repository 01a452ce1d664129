// A stand-in for the TLS layer that records what the socket layer hands it.
#ifndef ORVCOMMS_TEST_FAKE_TLS_H
#define ORVCOMMS_TEST_FAKE_TLS_H

#include "orvcomms.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fake_tls
{

struct record
{
	int kind = 0;
	std::string arg1, arg2;
	unsigned accept_set = 0;
	std::vector<size_t> pieces;	// sizes of the writes handed over
	std::string sent;
	std::string to_deliver;		// what reads return, then end of data
	bool shut_down = false;
};

inline record& log()
{
	static record r;
	return r;
}

class context : public orv_tls_context
{
public:
	long long recv(orv_connection&, char* buffer, size_t size, std::string&) override
	{
		std::string& in = log().to_deliver;
		size_t n = std::min(size, in.size());

		std::memcpy(buffer, in.data(), n);
		in.erase(0, n);

		return static_cast<long long>(n);
	}

	long long send(orv_connection&, const char* data, size_t size, std::string& error) override
	{
		if (16384 < size)
		{
			error = "record too large";
			return -1;
		}

		log().pieces.push_back(size);
		log().sent.append(data, size);

		return static_cast<long long>(size);
	}

	void shutdown(orv_connection&) override { log().shut_down = true; }
};

// A first argument "refuse" makes the client handshake fail.
inline int connect(orv_connection& s, int kind, const char* arg1, const char* arg2, std::string& error)
{
	log().kind = kind;
	log().arg1 = nullptr != arg1 ? arg1 : "(null)";
	log().arg2 = nullptr != arg2 ? arg2 : "(null)";

	if (log().arg1 == "refuse")
	{
		error = "handshake refused";
		return -1;
	}

	s.tls_context = std::make_unique<context>();
	s.connection_kind = kind;

	return 0;
}

// The kind a server handshake establishes: PSK when the set allows it, else
// certificate.
inline int kind_for(unsigned accept_set)
{
	return 0 != (accept_set & ORV_CONNECTION_PSK) ? ORV_CONNECTION_PSK : ORV_CONNECTION_CERT;
}

inline int accept(orv_connection& s, unsigned accept_set, std::string&)
{
	log().accept_set = accept_set;
	s.tls_context = std::make_unique<context>();
	s.connection_kind = kind_for(accept_set);

	return 0;
}

// Installs the stand-in for the lifetime of the object.
struct installed
{
	installed()
	{
		log() = record();
		orv_net_install_tls({connect, accept});
	}
	~installed() { orv_net_install_tls({nullptr, nullptr}); }
};

}

#endif

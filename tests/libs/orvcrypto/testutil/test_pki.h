// Certificates and keys for the TLS tests, made once per test process with
// the TLS library's own writer into a temporary folder (nothing secret is
// kept in the source tree). One CA signs the agent's and the client's
// certificates; a second CA with another name signs a certificate that the
// first CA does not vouch for.
#ifndef ORVCRYPTO_TEST_PKI_H
#define ORVCRYPTO_TEST_PKI_H

#include <string>

struct test_pki
{
	std::string dir;
	std::string ca_cert;
	std::string server_cert, server_key;
	std::string client_cert, client_key;
	// Signed by the other CA.
	std::string stranger_cert, stranger_key;
};

// Subject names as the product renders them (last component first).
constexpr const char* TEST_CA_NAME = "CN=Orvane Test CA,O=Example\\, Inc.,C=LV";
constexpr const char* TEST_SERVER_NAME = "CN=agent.example,OU=Monitoring,O=Example\\, Inc.";
constexpr const char* TEST_CLIENT_NAME = "CN=client.example,O=Example\\, Inc.";

const test_pki& test_pki_files();

#endif

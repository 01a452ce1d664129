// Shared pieces of the TLS layer's own files.
#ifndef ORVCRYPTO_TLS_INTERNAL_H
#define ORVCRYPTO_TLS_INTERNAL_H

#include "orvcrypto.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crl.h>
#include <mbedtls/x509_crt.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program kind given to orv_tls_check_config().
unsigned tls_configured_program();

// A setting's text, or null when it is not given.
inline const char* tls_text_or_null(const std::optional<std::string>& setting)
{
	return setting.has_value() ? setting->c_str() : nullptr;
}

// The library's text for an error code (at most 127 characters).
std::string tls_error_text(int code);

// The most PSK bytes a PSK file may hold, and the most the TLS library takes
// on a connection.
constexpr size_t TLS_PSK_FILE_MAX_BYTES = 256;
constexpr size_t TLS_PSK_MAX_BYTES = MBEDTLS_PSK_MAX_LEN;
// The longest PSK identity in bytes.
constexpr size_t TLS_PSK_IDENTITY_MAX = 512;

// The credentials loaded from the configured files. Shared (never copied)
// between the threads that use them; the PSK is wiped when they go.
struct tls_credentials
{
	tls_credentials();
	~tls_credentials();
	tls_credentials(const tls_credentials&) = delete;
	tls_credentials& operator=(const tls_credentials&) = delete;

	mbedtls_x509_crt ca;
	mbedtls_x509_crl crl;
	mbedtls_x509_crt cert;
	mbedtls_pk_context key;
	bool ca_loaded = false, crl_loaded = false, cert_loaded = false, key_loaded = false;

	unsigned char psk[TLS_PSK_FILE_MAX_BYTES];
	size_t psk_length = 0;
	bool psk_loaded = false;
	std::string psk_identity;
};

// Reads a PSK file into psk (at most TLS_PSK_FILE_MAX_BYTES bytes). FAIL with
// the message; the file's text never outlives the call.
int tls_read_psk_file(const char* path, unsigned char* psk, size_t& length, std::string& error);

// Converts hexadecimal text (pairs of digits, either case, high digit first)
// into at most size bytes. FAIL for an odd count, a non-hexadecimal character
// or too many bytes.
int tls_hex_to_bytes(const char* text, size_t text_length, unsigned char* bytes, size_t size, size_t& length);

// The cipher-suite lists, each zero-terminated.
std::vector<int> tls_cert_suites();
std::vector<int> tls_psk_suites();
std::vector<int> tls_cert_psk_suites();

// One thread's TLS state.
struct tls_thread_state
{
	tls_thread_state();
	~tls_thread_state();
	tls_thread_state(const tls_thread_state&) = delete;
	tls_thread_state& operator=(const tls_thread_state&) = delete;

	std::shared_ptr<tls_credentials> credentials;
	// Each present (non-empty) only when its credentials are loaded.
	std::vector<int> cert_suites, psk_suites, cert_psk_suites;
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context ctr_drbg;
	bool seeded = false;
};

// The calling thread's state, or null before orv_tls_init_thread().
tls_thread_state* tls_state();

// Seeds the thread's random generator with a personalisation value made from
// the thread number and the time.
int tls_seed_random(tls_thread_state& state, std::string& error);

// Which of the required peer certificate issuer and subject (null or empty:
// not required) the peer's own (null: unknown) differ from.
struct tls_name_mismatch
{
	bool issuer = false;
	bool subject = false;
};

tls_name_mismatch tls_compare_names(const char* peer_issuer, const char* peer_subject, const char* issuer,
		const char* subject);

#endif

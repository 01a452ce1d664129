// The per-thread TLS state: loading the configured files once per thread,
// the random generator, the hand-over to another thread and the release.
#include "tls_internal.h"

#include <mbedtls/debug.h>
#include <mbedtls/error.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha512.h>
#include <mbedtls/ssl_ciphersuites.h>
#include <mbedtls/version.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "orvlog.h"
#include "orvsys.h"

// Exported state: what is shared, never the random generator.
struct orv_tls_shared_state
{
	// Shared rather than copied, so the credentials outlive the exporting thread's release for as
	// long as an export or an importing thread holds them.
	std::shared_ptr<tls_credentials> credentials;
	std::vector<int> cert_suites, psk_suites, cert_psk_suites;
};

namespace
{

constexpr const char* init_name = "orv_tls_init_child";

// The calling thread's state. A plain pointer: the state is released
// explicitly (orv_tls_release()), never by thread-exit machinery.
thread_local tls_thread_state* current_state = nullptr;

// Takes ownership of a new state for the calling thread.
tls_thread_state& new_state()
{
	// The plain pointer is overwritten next, so an earlier state must be freed first or it would
	// leak.
	orv_tls_release();
	current_state = std::make_unique<tls_thread_state>().release();

	return *current_state;
}

void log_suites(const char* title, const std::vector<int>& suites)
{
	if (SUCCEED != orv_log_check_level(LOG_LEVEL_DEBUG))
		return;

	std::string line = orv_format("%s() %s ciphersuites:", init_name, title);

	for (int id : suites)
	{
		// A zero ends a suite list for the library and is no suite itself.
		if (0 != id)
			orv_format_append(line, " %s", mbedtls_ssl_get_ciphersuite_name(id));
	}

	orv_log(LOG_LEVEL_DEBUG, "%s", line.c_str());
}

// The parser returns a negative code when it fails outright and a positive count when some
// certificates of the file could not be parsed. Both are failures here: if 2 of 5 CA certificates
// are bad, the other 3 are not used either.
int load_certificates(mbedtls_x509_crt& chain, const std::string& path, const char* what, std::string& error)
{
	int ret = mbedtls_x509_crt_parse_file(&chain, path.c_str());

	if (0 > ret)
	{
		error = orv_format("cannot parse %s in file \"%s\": %s", what, path.c_str(), tls_error_text(ret).c_str());
		return FAIL;
	}

	if (0 < ret)
	{
		error = orv_format("cannot parse %d %s in file \"%s\"", ret, what, path.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// Settings that are absent are skipped and leave their flag false, so a configuration without TLS
// files succeeds with empty credentials. Each flag is set only after its file has loaded. A
// failure leaves the earlier files in c, and the caller must drop it.
int load_files(tls_credentials& c, std::string& error)
{
	const orv_tls_settings& settings = orv_tls_configured_settings();
	int ret;

	if (settings.ca_file.has_value())
	{
		if (SUCCEED != load_certificates(c.ca, *settings.ca_file, "CA certificate(s)", error))
			return FAIL;

		c.ca_loaded = true;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded CA certificate(s) from file \"%s\"", init_name,
				settings.ca_file->c_str());
	}

	if (settings.crl_file.has_value())
	{
		if (0 != (ret = mbedtls_x509_crl_parse_file(&c.crl, settings.crl_file->c_str())))
		{
			error = orv_format("cannot parse CRL file \"%s\": %s", settings.crl_file->c_str(),
					tls_error_text(ret).c_str());
			return FAIL;
		}

		c.crl_loaded = true;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded CRL(s) from file \"%s\"", init_name, settings.crl_file->c_str());
	}

	if (settings.cert_file.has_value())
	{
		if (SUCCEED != load_certificates(c.cert, *settings.cert_file, "certificate(s)", error))
			return FAIL;

		c.cert_loaded = true;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded certificate from file \"%s\"", init_name, settings.cert_file->c_str());
	}

	if (settings.key_file.has_value())
	{
		if (0 != (ret = mbedtls_pk_parse_keyfile(&c.key, settings.key_file->c_str(), "")))
		{
			error = orv_format("cannot parse the private key in file \"%s\": %s", settings.key_file->c_str(),
					tls_error_text(ret).c_str());
			return FAIL;
		}

		c.key_loaded = true;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded %zu-bit %s private key from file \"%s\"", init_name,
				mbedtls_pk_get_bitlen(&c.key), mbedtls_pk_get_name(&c.key), settings.key_file->c_str());
	}

	if (settings.psk_file.has_value())
	{
		// The key is decoded into c.psk before its length is held against TLS_PSK_MAX_BYTES, so
		// the array must have room for TLS_PSK_FILE_MAX_BYTES.
		if (SUCCEED != tls_read_psk_file(settings.psk_file->c_str(), c.psk, c.psk_length, error))
			return FAIL;

		c.psk_loaded = true;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded PSK from file \"%s\"", init_name, settings.psk_file->c_str());
	}

	if (settings.psk_identity.has_value())
	{
		// The limit counts bytes, not characters: a two-byte UTF-8 letter counts twice. An
		// identity of exactly the maximum length passes.
		if (TLS_PSK_IDENTITY_MAX < settings.psk_identity->size())
		{
			error = orv_format("PSK identity length %zu exceeds the maximum length of %d bytes.",
					settings.psk_identity->size(), static_cast<int>(TLS_PSK_IDENTITY_MAX));
			return FAIL;
		}

		c.psk_identity = *settings.psk_identity;
		orv_log(LOG_LEVEL_DEBUG, "%s() loaded PSK identity \"%s\"", init_name, c.psk_identity.c_str());
	}

	return SUCCEED;
}

// Reads the loaded flags, so it must run after load_files(). A list whose credentials are missing
// stays empty, and the combined one needs both kinds.
void make_suite_lists(tls_thread_state& state)
{
	const tls_credentials& c = *state.credentials;

	if (c.cert_loaded)
	{
		state.cert_suites = tls_cert_suites();
		log_suites("certificate", state.cert_suites);
	}

	if (c.psk_loaded)
	{
		state.psk_suites = tls_psk_suites();
		log_suites("PSK", state.psk_suites);
	}

	if (c.cert_loaded && c.psk_loaded)
	{
		state.cert_psk_suites = tls_cert_psk_suites();
		log_suites("certificate and PSK", state.cert_psk_suites);
	}
}

// Writes the lowest byte first on every platform: 0x01020304 becomes 04 03 02 01.
void put_u32(unsigned char* out, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// All four objects are initialised here, so that the destructor can free them even when loading
// stopped halfway.
tls_credentials::tls_credentials()
{
	mbedtls_x509_crt_init(&ca);
	mbedtls_x509_crl_init(&crl);
	mbedtls_x509_crt_init(&cert);
	mbedtls_pk_init(&key);
}

tls_credentials::~tls_credentials()
{
	// Wipes the whole array rather than psk_length bytes, through a library call that the compiler
	// does not optimise away.
	mbedtls_platform_zeroize(psk, sizeof(psk));
	mbedtls_x509_crt_free(&ca);
	mbedtls_x509_crl_free(&crl);
	mbedtls_x509_crt_free(&cert);
	mbedtls_pk_free(&key);
}

tls_thread_state::tls_thread_state()
{
	mbedtls_entropy_init(&entropy);
	mbedtls_ctr_drbg_init(&ctr_drbg);
}

tls_thread_state::~tls_thread_state()
{
	// Once seeded, the generator holds a pointer to the entropy context, so it goes first.
	mbedtls_ctr_drbg_free(&ctr_drbg);
	mbedtls_entropy_free(&entropy);
}

// Null until the thread has initialised or imported a state, and again after orv_tls_release().
tls_thread_state* tls_state()
{
	return current_state;
}

std::string tls_error_text(int code)
{
	char text[128];

	mbedtls_strerror(code, text, sizeof(text));

	return text;
}

// The generator keeps the address of state.entropy for later reseeding, so the state must not move
// afterwards. The personalisation is added to the entropy and does not replace it; it helps to
// keep the streams of different threads apart.
int tls_seed_random(tls_thread_state& state, std::string& error)
{
	// Personalisation: SHA-384 of the thread number and, when not zero, the
	// nanoseconds of the current time.
	unsigned char input[8], digest[64];
	// Only the thread number counts at first. When the nanoseconds are zero, the last four bytes
	// of input stay unset and must not be hashed.
	size_t input_length = 4;
	orv_timespec now = orv_clock_now();

	put_u32(input, static_cast<uint32_t>(orv_thread_number()));

	if (0 != now.ns)
	{
		put_u32(input + 4, static_cast<uint32_t>(now.ns));
		input_length = 8;
	}

	// The final 1 selects SHA-384, which fills 48 bytes of digest; the same 48 is passed to the
	// seeding below.
	int ret = mbedtls_sha512_ret(input, input_length, digest, 1);

	if (0 == ret)
	{
		ret = mbedtls_ctr_drbg_seed(&state.ctr_drbg, mbedtls_entropy_func, &state.entropy, digest, 48);
	}

	if (0 != ret)
	{
		error = orv_format("cannot initialize random number generator: %s", tls_error_text(ret).c_str());
		return FAIL;
	}

	state.seeded = true;

	return SUCCEED;
}

void orv_tls_library_init()
{
	// Debug messages above level 2 include the premaster and master secrets
	// (for PSK suites the premaster holds the key itself): never ask for them.
	mbedtls_debug_set_threshold(2);
	orv_net_install_tls({orv_tls_connect, orv_tls_accept});
	// This macro gives the version of the headers at compile time, unlike orv_tls_version_text(),
	// which asks the library.
	orv_log(LOG_LEVEL_DEBUG, "mbed TLS library (version %s)", MBEDTLS_VERSION_STRING_FULL);
}

std::string orv_tls_version_text()
{
	// The library's own description of itself names the library actually
	// linked in rather than the one the headers announced.
	char buffer[64] = {};  // the library writes at most 18 bytes

	mbedtls_version_get_string_full(buffer);
	buffer[sizeof(buffer) - 1] = '\0';

	return orv_format("Compiled with %s\n", buffer);
}

// Needs the settings stored by orv_tls_check_config(). A thread that already has a state returns
// at once without reading the files again, so changed settings or files take effect only after
// orv_tls_release().
int orv_tls_init_thread(std::string& error)
{
	if (nullptr != current_state)
		return SUCCEED;

	orv_log(LOG_LEVEL_DEBUG, "In %s()", init_name);

	tls_thread_state& state = new_state();

	state.credentials = std::make_shared<tls_credentials>();

	if (SUCCEED != load_files(*state.credentials, error))
	{
		// The unfinished state is already the current one. If it stayed, the next call would find
		// it and report success.
		orv_tls_release();
		return FAIL;
	}

	make_suite_lists(state);

	if (SUCCEED != tls_seed_random(state, error))
	{
		orv_tls_release();
		return FAIL;
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", init_name);

	return SUCCEED;
}

void orv_tls_release()
{
	// The credentials (and with them the PSK) are freed and wiped with the
	// last state that holds them.
	std::unique_ptr<tls_thread_state> state(current_state);

	// Cleared before the local owner frees the state at the end of the scope. With no state both
	// steps do nothing, so a repeated release is harmless.
	current_state = nullptr;
}

// Null when the calling thread has no state, which orv_tls_import_thread_state() accepts. The
// suite lists are copied, so the export does not depend on this thread's state living on.
orv_tls_exported_state orv_tls_export_state()
{
	if (nullptr == current_state)
		return nullptr;

	auto shared = std::make_shared<orv_tls_shared_state>();

	shared->credentials = current_state->credentials;
	shared->cert_suites = current_state->cert_suites;
	shared->psk_suites = current_state->psk_suites;
	shared->cert_psk_suites = current_state->cert_psk_suites;

	return shared;
}

// Unlike orv_tls_init_thread(), this replaces a state the thread already has. It reads no files:
// the credentials come from the export, or are empty when that is null, so that the pointer to
// them is set in either case.
int orv_tls_import_thread_state(const orv_tls_exported_state& shared, std::string& error)
{
	tls_thread_state& state = new_state();

	if (nullptr != shared)
	{
		state.credentials = shared->credentials;
		state.cert_suites = shared->cert_suites;
		state.psk_suites = shared->psk_suites;
		state.cert_psk_suites = shared->cert_psk_suites;
	}
	else
		state.credentials = std::make_shared<tls_credentials>();

	// The generator is not part of the export, so each importing thread seeds its own.
	if (SUCCEED != tls_seed_random(state, error))
	{
		orv_tls_release();
		return FAIL;
	}

	return SUCCEED;
}

// Gives a copy that stays valid after a release. Of the PSK it carries the length and the
// identity, not the key. A thread without a state gets the default values.
orv_tls_thread_info orv_tls_thread_state_info()
{
	orv_tls_thread_info info;

	if (nullptr == current_state)
		return info;

	const tls_credentials& c = *current_state->credentials;

	info.initialised = true;
	info.ca = c.ca_loaded;
	info.crl = c.crl_loaded;
	info.cert = c.cert_loaded;
	info.key = c.key_loaded;
	info.psk = c.psk_loaded;
	info.psk_length = c.psk_length;
	info.psk_identity = c.psk_identity;
	info.cert_suites = current_state->cert_suites;
	info.psk_suites = current_state->psk_suites;
	info.cert_psk_suites = current_state->cert_psk_suites;

	return info;
}

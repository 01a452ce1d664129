// TLS 1.2 with a pre-shared key or certificates for every connection of the
// three programs: the ten TLS settings and their checks, the per-thread state
// (loaded files, PSK, cipher-suite lists, random generator), the client and
// server handshakes with their time limits, the peer certificate's issuer and
// subject, and the hand-over of loaded state to another thread.
//
// The process-wide values (the checked settings, the connect kind and the
// accept set) are written once by orv_tls_check_config() before any thread
// starts and only read afterwards. Everything else belongs to the calling
// thread: no locks are taken.
//
// Errors: SUCCEED/FAIL with the message in a std::string& out-parameter; the
// programs log it and choose whether to end. Nothing here ends the process.
#ifndef ORVCRYPTO_H
#define ORVCRYPTO_H

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvcomms.h"

struct mbedtls_asn1_named_data;

// ------------------------------------------------------------- settings

// The ten TLS settings as read from a configuration file or the options;
// std::nullopt when not given.
struct orv_tls_settings
{
	std::optional<std::string> connect;
	std::optional<std::string> accept;
	std::optional<std::string> ca_file;
	std::optional<std::string> crl_file;
	std::optional<std::string> server_cert_issuer;
	std::optional<std::string> server_cert_subject;
	std::optional<std::string> cert_file;
	std::optional<std::string> key_file;
	std::optional<std::string> psk_identity;
	std::optional<std::string> psk_file;

	// Whether any of the ten is given.
	bool any() const;
};

// One of the ten settings: its configuration parameter, its long option on
// the sender's and on get's command line (without the leading "--"; get
// names the peer certificate's options after the agent), whether those two
// programs take it as an option, and where orv_tls_settings keeps it.
struct orv_tls_setting_name
{
	const char* parameter;
	const char* sender_option;
	const char* get_option;
	bool client_option;
	std::optional<std::string> orv_tls_settings::*member;
};

// The ten settings, in the order in which their emptiness is checked.
constexpr size_t ORV_TLS_SETTING_COUNT = 10;
std::span<const orv_tls_setting_name, ORV_TLS_SETTING_COUNT> orv_tls_setting_names();

// The values that the TLS long options return: ORV_TLS_OPTION_FIRST plus the
// setting's place among the ten, all below ORV_TLS_OPTION_END.
constexpr int ORV_TLS_OPTION_FIRST = 256;
constexpr int ORV_TLS_OPTION_END = ORV_TLS_OPTION_FIRST + static_cast<int>(ORV_TLS_SETTING_COUNT);

// A long-option table for the sender or get (program: ORV_PROGRAM_SENDER or
// ORV_PROGRAM_GET): the program's own rows, then the TLS options that it
// takes in the order of the settings, then the terminating row.
std::vector<orv_long_option> orv_tls_long_options(std::span<const orv_long_option> own, unsigned program);

// The setting that a TLS long option's value names; null for any other value.
std::optional<std::string>* orv_tls_option_setting(orv_tls_settings& settings, int option_value);

// What the checks apply to: the program kind (ORV_PROGRAM_*), and for the
// agent whether it has an active-checks server (outgoing rules) and whether
// it listens, StartAgents not 0 (incoming rules).
struct orv_tls_scope
{
	unsigned program = 0;
	bool active_servers = false;
	bool listens = false;
};

// The values derived from valid settings.
struct orv_tls_derived
{
	int connect_kind = ORV_CONNECTION_UNENCRYPTED;
	unsigned accept_set = ORV_CONNECTION_UNENCRYPTED;
};

// How a program connects with the settings: the kind that the connect
// setting names (unencrypted when it is not given) and the two TLS arguments
// of orv_net_connect(): the PSK identity for psk, the allowed peer
// certificate's issuer and subject for cert; null when not given or not
// taken. The texts point into the settings.
struct orv_tls_client_connection
{
	int kind = ORV_CONNECTION_UNENCRYPTED;
	const char* arg1 = nullptr;
	const char* arg2 = nullptr;
};

// The connection of the settings; FAIL when the connect setting names no
// kind, which checked settings never hold.
int orv_tls_client_connection_of(const orv_tls_settings& settings, orv_tls_client_connection& connection);

// The checks alone: SUCCEED with the derived values, or FAIL with the one
// message of the first rule broken.
int orv_tls_validate(const orv_tls_settings& settings, const orv_tls_scope& scope, orv_tls_derived& derived,
		std::string& error);

// Checks the settings. Valid settings become the process-wide ones used by
// every other operation here; otherwise FAIL with the message in error and
// the calling thread's state released.
int orv_tls_check_config(const orv_tls_settings& settings, const orv_tls_scope& scope, std::string& error);

// The process-wide values set by orv_tls_check_config().
const orv_tls_settings& orv_tls_configured_settings();
int orv_tls_connect_kind();
unsigned orv_tls_accept_set();

// A start-up warning for the outgoing certificate mode, which checks the
// server's chain but not its host name: empty when an issuer or a subject
// is configured (or the connect kind is not cert), otherwise the text.
std::string orv_tls_unchecked_peer_warning();

// ------------------------------------------------------------- library and thread state

// Once per process: logs the library version at debug level and installs the
// handshakes into the socket layer.
void orv_tls_library_init();

// "Compiled with <library version>\n": the last line of the programs'
// version text.
std::string orv_tls_version_text();

// Loads the configured files into the calling thread's state (once per
// thread; a second call keeps what is loaded). FAIL with the message of the
// first problem; the partly built state is released.
int orv_tls_init_thread(std::string& error);

// Frees the calling thread's state; the PSK bytes are wiped first (once no
// other thread shares them).
void orv_tls_release();

// Loaded state handed from one thread to another. The certificates, keys and
// the PSK are shared, not copied: they stay until the last thread holding
// them releases its state. The random generator is never handed over: each
// thread seeds its own.
struct orv_tls_shared_state;
using orv_tls_exported_state = std::shared_ptr<const orv_tls_shared_state>;

// The calling thread's loaded state (empty when it has none).
orv_tls_exported_state orv_tls_export_state();
// Makes exported state the calling thread's and seeds the thread's own random
// generator. FAIL with the reason when the generator cannot be seeded.
int orv_tls_import_thread_state(const orv_tls_exported_state& state, std::string& error);

// What the calling thread's state holds (for start-up decisions and tests).
struct orv_tls_thread_info
{
	bool initialised = false;
	bool ca = false, crl = false, cert = false, key = false, psk = false;
	size_t psk_length = 0;
	std::string psk_identity;
	// Cipher-suite lists, each present (non-empty) only with its credentials.
	std::vector<int> cert_suites, psk_suites, cert_psk_suites;
};

orv_tls_thread_info orv_tls_thread_state_info();

// ------------------------------------------------------------- sessions

// Client handshake on a connected socket: kind ORV_CONNECTION_CERT with the
// required peer issuer (arg1) and subject (arg2), either null or empty for no
// check; or ORV_CONNECTION_PSK with an identity (arg1) and, optionally, a PSK
// as hexadecimal text (arg2; null: the thread's loaded PSK and identity).
int orv_tls_connect(orv_connection& s, int kind, const char* arg1, const char* arg2, std::string& error);

// Server handshake on an accepted socket whose first byte opens a TLS
// handshake, allowing the kinds of the accept set.
int orv_tls_accept(orv_connection& s, unsigned accept_set, std::string& error);

// The peer certificate's issuer and subject as text, on an established
// certificate connection. Failures are logged as warnings.
int orv_tls_peer_names(const orv_connection& s, std::string& issuer, std::string& subject);

// The agent's check of a certificate connection's peer against the
// configured TLSServerCertIssuer and TLSServerCertSubject.
int orv_tls_check_peer_names(const orv_connection& s, std::string& error);

// ------------------------------------------------------------- names

// The most characters of a distinguished name as text.
constexpr size_t ORV_TLS_DN_TEXT_MAX = 4096;

// A distinguished name as text: the last component first, "short name=value"
// joined by ",", special characters escaped with a backslash. FAIL with the
// reason for a value that is not printable UTF-8 or a text that does not fit
// in size - 1 characters.
int orv_tls_dn_to_text(const mbedtls_asn1_named_data* dn, char* buffer, size_t size, std::string& error);

// Compares the peer's issuer and subject with the required ones (null or
// empty: not required). FAIL with the mismatch text.
int orv_tls_check_names(const char* peer_issuer, const char* peer_subject, const char* issuer,
		const char* subject, std::string& error);

#endif

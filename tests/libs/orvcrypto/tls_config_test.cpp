// The TLS settings checks: every rule with its exact message in the naming
// style of each program, and the derived connect kind and accept set.
#include <gtest/gtest.h>

#include <mbedtls/version.h>

#include <string>
#include <vector>

#include "orvcrypto.h"
#include "testutil/check_config.h"

namespace
{

// One setting given as "Name=value" with the configuration parameter name.
struct setting_value
{
	// Pointer to the member to set, so that a table row can name a setting as plain data and
	// make() can write it without a switch.
	std::optional<std::string> orv_tls_settings::*field;
	const char* value;
};

constexpr auto connect_ = &orv_tls_settings::connect;
constexpr auto accept_ = &orv_tls_settings::accept;
constexpr auto ca = &orv_tls_settings::ca_file;
constexpr auto crl = &orv_tls_settings::crl_file;
constexpr auto issuer = &orv_tls_settings::server_cert_issuer;
constexpr auto subject = &orv_tls_settings::server_cert_subject;
constexpr auto cert = &orv_tls_settings::cert_file;
constexpr auto key = &orv_tls_settings::key_file;
constexpr auto identity = &orv_tls_settings::psk_identity;
constexpr auto psk = &orv_tls_settings::psk_file;

// Starts from default settings and assigns only the listed ones, so a setting left out stays
// absent. That differs from listing it with an empty string: {connect_, ""} gives an optional that
// has a value of length zero, which the emptiness rows depend on. A field listed twice keeps the
// last value.
orv_tls_settings make(const std::vector<setting_value>& values)
{
	orv_tls_settings settings;

	for (const setting_value& v : values)
		settings.*(v.field) = v.value;

	return settings;
}

// The first flag turns on the agent's outgoing rules and the second its incoming ones, so
// agent_active and agent_passive each try one side alone. The sender and get scopes have both
// flags off, yet the outgoing rules still hold for them: psk_without_connect_sender expects a
// refusal.
constexpr orv_tls_scope agent_both{ORV_PROGRAM_AGENT, true, true};
constexpr orv_tls_scope agent_passive{ORV_PROGRAM_AGENT, false, true};
constexpr orv_tls_scope agent_active{ORV_PROGRAM_AGENT, true, false};
constexpr orv_tls_scope sender{ORV_PROGRAM_SENDER, false, false};
constexpr orv_tls_scope get{ORV_PROGRAM_GET, false, false};

struct failure_case
{
	// Becomes part of the test's name through the generator below, so it must be unique in the
	// table and hold only letters, digits and underscores.
	const char* name;
	orv_tls_scope scope;
	std::vector<setting_value> values;
	const char* message;
};

class tls_config_failure : public testing::TestWithParam<failure_case>
{
};

// Validation reports a single message, so a row that breaks several rules also fixes their order.
// cert_without_ca, for instance, lacks TLSConnect and TLSAccept too under agent_both, but the
// missing CA file has to be the one reported.
TEST_P(tls_config_failure, gives_the_first_rule_message)
{
	const failure_case& c = GetParam();
	orv_tls_derived derived;
	std::string error;

	EXPECT_EQ(FAIL, orv_tls_validate(make(c.values), c.scope, derived, error));
	EXPECT_EQ(c.message, error);
}

// The messages come in three spellings: the agent's parameter, the command-line option of get, and
// for the sender both joined by "or". Blank text such as " \t" counts as empty, but other values
// are not trimmed: "cert " is an invalid word. In identity_not_utf8 the byte C3 opens a two-byte
// sequence and "(" cannot continue it; FF never occurs in UTF-8.
const failure_case failure_cases[] = {
	// Emptiness, in table order: the first empty setting is named.
	{"empty_connect", agent_both, {{connect_, ""}, {accept_, " "}},
			"configuration parameter \"TLSConnect\" is defined but empty"},
	{"blank_accept", agent_both, {{accept_, " \t"}, {psk, ""}},
			"configuration parameter \"TLSAccept\" is defined but empty"},
	{"empty_issuer_get", get, {{issuer, ""}},
			"configuration parameter \"--tls-agent-cert-issuer\" is defined but empty"},
	{"empty_subject_sender", sender, {{subject, "\n"}},
			"configuration parameter \"TLSServerCertSubject\" or \"--tls-server-cert-subject\" is defined but empty"},
	{"empty_psk_file_agent", agent_both, {{identity, "id"}, {psk, " "}},
			"configuration parameter \"TLSPSKFile\" is defined but empty"},
	// Connect and accept words are exact.
	{"connect_upper_case", agent_both, {{connect_, "PSK"}}, "invalid value of \"TLSConnect\" parameter"},
	{"connect_unknown_get", get, {{connect_, "tls"}}, "invalid value of \"--tls-connect\" parameter"},
	{"connect_unknown_sender", sender, {{connect_, "cert "}},
			"invalid value of \"TLSConnect\" or \"--tls-connect\" parameter"},
	{"accept_unknown", agent_both, {{accept_, "unencrypted,tls"}}, "invalid value of \"TLSAccept\" parameter"},
	{"accept_empty_piece", agent_both, {{accept_, "psk,"}}, "invalid value of \"TLSAccept\" parameter"},
	{"accept_blank_piece", agent_both, {{accept_, "psk, cert"}}, "invalid value of \"TLSAccept\" parameter"},
	// Certificate group.
	{"cert_without_key", agent_both, {{cert, "c"}, {ca, "a"}},
			"parameter \"TLSCertFile\" is defined, but \"TLSKeyFile\" is not defined"},
	{"cert_without_ca", agent_both, {{cert, "c"}, {key, "k"}},
			"parameter \"TLSCertFile\" is defined, but \"TLSCAFile\" is not defined"},
	{"key_without_cert", get, {{key, "k"}, {ca, "a"}},
			"parameter \"--tls-key-file\" is defined, but \"--tls-cert-file\" is not defined"},
	{"ca_without_cert", agent_both, {{ca, "a"}},
			"parameter \"TLSCAFile\" is defined, but \"TLSCertFile\" is not defined"},
	{"crl_without_cert", sender, {{crl, "r"}},
			"parameter \"TLSCRLFile\" or \"--tls-crl-file\" is defined, but neither \"TLSCertFile\" nor"
			" \"--tls-cert-file\" is defined"},
	{"issuer_without_cert", get, {{issuer, "CN=x"}},
			"parameter \"--tls-agent-cert-issuer\" is defined, but \"--tls-cert-file\" is not defined"},
	{"subject_without_cert", agent_both, {{subject, "CN=x"}},
			"parameter \"TLSServerCertSubject\" is defined, but \"TLSCertFile\" is not defined"},
	// PSK group.
	{"psk_without_identity", agent_both, {{psk, "p"}},
			"parameter \"TLSPSKFile\" is defined, but \"TLSPSKIdentity\" is not defined"},
	{"identity_without_psk_get", get, {{identity, "x"}},
			"parameter \"--tls-psk-identity\" is defined, but \"--tls-psk-file\" is not defined"},
	{"identity_not_utf8", agent_both, {{psk, "p"}, {identity, "a\xC3("}},
			"parameter \"TLSPSKIdentity\" value is not a valid UTF-8 string"},
	{"identity_not_utf8_sender", sender, {{psk, "p"}, {identity, "\xFF"}},
			"parameter \"TLSPSKIdentity\" or \"--tls-psk-identity\" value is not a valid UTF-8 string"},
	// Outgoing side.
	{"cert_without_connect", agent_active, {{cert, "c"}, {key, "k"}, {ca, "a"}},
			"parameter \"TLSCertFile\" is defined, but \"TLSConnect\" is not defined"},
	{"psk_without_connect_sender", sender, {{psk, "p"}, {identity, "i"}},
			"parameter \"TLSPSKFile\" or \"--tls-psk-file\" is defined, but neither \"TLSConnect\" nor"
			" \"--tls-connect\" is defined"},
	{"connect_cert_without_cert_sender", sender, {{connect_, "cert"}},
			"parameter \"TLSConnect\" or \"--tls-connect\" value requires \"TLSCertFile\" or \"--tls-cert-file\","
			" but neither of them is defined"},
	{"connect_psk_without_psk_get", get, {{connect_, "psk"}},
			"parameter \"--tls-connect\" value requires \"--tls-psk-file\", but it is not defined"},
	{"connect_psk_without_psk_agent", agent_active, {{connect_, "psk"}},
			"parameter \"TLSConnect\" value requires \"TLSPSKFile\", but it is not defined"},
	// Incoming side.
	{"cert_without_accept", agent_passive, {{cert, "c"}, {key, "k"}, {ca, "a"}},
			"parameter \"TLSCertFile\" is defined, but \"TLSAccept\" is not defined"},
	{"psk_without_accept", agent_both, {{connect_, "psk"}, {psk, "p"}, {identity, "i"}},
			"parameter \"TLSPSKFile\" is defined, but \"TLSAccept\" is not defined"},
	{"accept_cert_without_cert", agent_passive, {{accept_, "unencrypted,cert"}},
			"parameter \"TLSAccept\" value requires \"TLSCertFile\", but it is not defined"},
	{"accept_psk_without_psk", agent_passive, {{accept_, "psk"}},
			"parameter \"TLSAccept\" value requires \"TLSPSKFile\", but it is not defined"},
};

// The generator returns the row's own name, so a failure is reported under a name ending in
// /empty_connect instead of an index.
INSTANTIATE_TEST_SUITE_P(cases, tls_config_failure, testing::ValuesIn(failure_cases),
		[](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

struct success_case
{
	const char* name;
	orv_tls_scope scope;
	std::vector<setting_value> values;
	int connect_kind;
	// Bits of the accepted kinds joined with OR, so the order and repetition of the words in
	// TLSAccept leave no trace.
	unsigned accept_set;
};

class tls_config_success : public testing::TestWithParam<success_case>
{
};

TEST_P(tls_config_success, derives_connect_kind_and_accept_set)
{
	const success_case& c = GetParam();
	const orv_tls_settings settings = make(c.values);
	orv_tls_derived derived;
	orv_tls_client_connection connection;
	std::string error;

	EXPECT_EQ(SUCCEED, orv_tls_validate(settings, c.scope, derived, error)) << error;
	EXPECT_EQ(c.connect_kind, derived.connect_kind);
	EXPECT_EQ(c.accept_set, derived.accept_set);
	// A connection of the same settings has the kind that the checks derived.
	EXPECT_EQ(SUCCEED, orv_tls_client_connection_of(settings, connection));
	EXPECT_EQ(c.connect_kind, connection.kind);
}

// Repeated words add nothing: "cert,psk,cert,unencrypted" names cert twice and yields just the
// three bits. The two rows with rules switched off still derive their value from the word given,
// so accept_psk_not_listening yields ORV_CONNECTION_PSK although no PSK file is named. The
// identity in sender_psk_utf8_identity is valid because each C3 is followed by the continuation
// byte A9.
const success_case success_cases[] = {
	{"nothing", agent_both, {}, ORV_CONNECTION_UNENCRYPTED, ORV_CONNECTION_UNENCRYPTED},
	{"accept_two", agent_both, {{accept_, "unencrypted,psk"}, {psk, "p"}, {identity, "i"}, {connect_, "psk"}},
			ORV_CONNECTION_PSK, ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK},
	{"accept_all_repeated", agent_passive,
			{{accept_, "cert,psk,cert,unencrypted"}, {psk, "p"}, {identity, "i"}, {cert, "c"}, {key, "k"},
					{ca, "a"}},
			ORV_CONNECTION_UNENCRYPTED, ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK | ORV_CONNECTION_CERT},
	// Without listening the incoming rules do not apply.
	{"accept_psk_not_listening", agent_active, {{accept_, "psk"}}, ORV_CONNECTION_UNENCRYPTED,
			ORV_CONNECTION_PSK},
	// Without active servers the outgoing rules do not apply.
	{"connect_cert_passive_only", agent_passive, {{connect_, "cert"}}, ORV_CONNECTION_CERT,
			ORV_CONNECTION_UNENCRYPTED},
	{"get_cert", get,
			{{connect_, "cert"}, {cert, "c"}, {key, "k"}, {ca, "a"}, {crl, "r"}, {issuer, "CN=a"},
					{subject, "CN=b"}},
			ORV_CONNECTION_CERT, ORV_CONNECTION_UNENCRYPTED},
	{"sender_psk_utf8_identity", sender, {{connect_, "psk"}, {psk, "p"}, {identity, "\xC3\xA9t\xC3\xA9"}},
			ORV_CONNECTION_PSK, ORV_CONNECTION_UNENCRYPTED},
	{"sender_unencrypted_explicit", sender, {{connect_, "unencrypted"}}, ORV_CONNECTION_UNENCRYPTED,
			ORV_CONNECTION_UNENCRYPTED},
};

INSTANTIATE_TEST_SUITE_P(cases, tls_config_success, testing::ValuesIn(success_cases),
		[](const testing::TestParamInfo<success_case>& info) { return std::string(info.param.name); });

// Installs a good configuration first, so that the refused one has something to overwrite. The
// cert_file value "c" belongs only to the first set; reading it back shows that the refusal left
// the earlier settings in place.
TEST(tls_config, failed_check_gives_the_message_and_keeps_the_process_values)
{
	expect_config_accepted(make({{connect_, "cert"}, {cert, "c"}, {key, "k"}, {ca, "a"}}), get);

	std::string error;

	EXPECT_EQ(FAIL, orv_tls_check_config(make({{identity, "x"}}), get, error));
	EXPECT_EQ("parameter \"--tls-psk-identity\" is defined, but \"--tls-psk-file\" is not defined", error);
	EXPECT_EQ("c", orv_tls_configured_settings().cert_file.value_or(""));
	// The settings are process-wide, so defaults are put back for tests that run later in this
	// process.
	expect_config_accepted(orv_tls_settings{}, get);
}

// Installs three configurations in turn: a certificate without a name check, a certificate with a
// required subject, and nothing set. The order matters, because the last step shows that neither
// the kind nor the warning lingers from the earlier ones.
TEST(tls_config, valid_settings_become_the_process_values)
{
	expect_config_accepted(make({{connect_, "cert"}, {cert, "c"}, {key, "k"}, {ca, "a"}}), get);

	EXPECT_EQ(ORV_CONNECTION_CERT, orv_tls_connect_kind());
	// TLSAccept was not given, which counts as accepting unencrypted connections, not as an empty
	// set.
	EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, orv_tls_accept_set());
	EXPECT_EQ("c", orv_tls_configured_settings().cert_file.value_or(""));
	// Neither issuer nor subject: the start-up warning is due.
	EXPECT_FALSE(orv_tls_unchecked_peer_warning().empty());

	// One of the two names is enough to silence the warning; the issuer stays unset here.
	expect_config_accepted(make({{connect_, "cert"}, {cert, "c"}, {key, "k"}, {ca, "a"}, {subject, "CN=x"}}), get);
	EXPECT_TRUE(orv_tls_unchecked_peer_warning().empty());

	expect_config_accepted(orv_tls_settings{}, get);
	EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, orv_tls_connect_kind());
	EXPECT_TRUE(orv_tls_unchecked_peer_warning().empty());
}

TEST(tls_client_connection, takes_the_arguments_of_its_kind)
{
	// Present in every row, whether or not its kind uses them, so the connect word alone decides
	// which of them reach arg1 and arg2.
	const std::vector<setting_value> arguments = {{identity, "id"}, {issuer, "CN=i"}, {subject, "CN=s"}};
	// Null means that the setting is absent. It has to skip the assignment, because making a
	// std::string from a null pointer is undefined.
	const auto with = [&arguments](const char* connect) {
		orv_tls_settings settings = make(arguments);

		if (nullptr != connect)
			settings.connect = connect;

		return settings;
	};
	// Turns null into a visible word, so that null and empty arguments stay distinct and EXPECT_EQ
	// compares text, not addresses.
	const auto text = [](const char* arg) { return std::string(nullptr == arg ? "<null>" : arg); };
	const struct
	{
		const char* connect;
		int result;
		int kind;
		const char* arg1;
		const char* arg2;
	} cases[] = {
		{nullptr, SUCCEED, ORV_CONNECTION_UNENCRYPTED, "<null>", "<null>"},
		{"unencrypted", SUCCEED, ORV_CONNECTION_UNENCRYPTED, "<null>", "<null>"},
		{"psk", SUCCEED, ORV_CONNECTION_PSK, "id", "<null>"},
		{"cert", SUCCEED, ORV_CONNECTION_CERT, "CN=i", "CN=s"},
		{"Cert", FAIL, ORV_CONNECTION_UNENCRYPTED, "<null>", "<null>"},
		{"psk,cert", FAIL, ORV_CONNECTION_UNENCRYPTED, "<null>", "<null>"},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(text(c.connect));

		const orv_tls_settings settings = with(c.connect);
		orv_tls_client_connection connection;

		EXPECT_EQ(c.result, orv_tls_client_connection_of(settings, connection));
		// A refused word leaves the same kind and null arguments as a plain unencrypted
		// connection, as the "Cert" row shows, so only the return value tells the two apart. A
		// caller must check it before using the kind.
		EXPECT_EQ(c.kind, connection.kind);
		EXPECT_EQ(c.arg1, text(connection.arg1));
		EXPECT_EQ(c.arg2, text(connection.arg2));
	}

	// Not given: no argument, whatever the kind.
	orv_tls_settings cert_only;
	orv_tls_client_connection connection;

	cert_only.connect = "cert";
	EXPECT_EQ(SUCCEED, orv_tls_client_connection_of(cert_only, connection));
	EXPECT_EQ(nullptr, connection.arg1);
	EXPECT_EQ(nullptr, connection.arg2);
}

TEST(tls_options, sender_and_get_share_the_tls_options_after_their_own)
{
	const orv_long_option own[] = {{"host", ORV_REQUIRED_ARGUMENT, nullptr, 's'}};
	const struct
	{
		unsigned program;
		const char* issuer;
		const char* subject;
	} programs[] = {
		{ORV_PROGRAM_SENDER, "tls-server-cert-issuer", "tls-server-cert-subject"},
		{ORV_PROGRAM_GET, "tls-agent-cert-issuer", "tls-agent-cert-subject"},
	};

	for (const auto& p : programs)
	{
		SCOPED_TRACE(p.issuer);

		// Expected layout with one own option: index 0 is "host", 1 to 9 are the TLS options, and
		// 10 is the end entry with a null name.
		const std::vector<orv_long_option> table = orv_tls_long_options(own, p.program);
		std::vector<std::string> options;
		orv_tls_settings settings;

		// Has to stop the test here: back() and front() on an empty vector are undefined.
		ASSERT_FALSE(table.empty());
		EXPECT_EQ(nullptr, table.back().name);
		EXPECT_EQ(std::string("host"), table.front().name);

		// Every TLS option sets its own setting and takes an argument.
		for (size_t i = 1; i + 1 < table.size(); i++)
		{
			options.push_back(table[i].name);
			EXPECT_EQ(ORV_REQUIRED_ARGUMENT, table[i].has_arg);

			// The lookup returns the address of the setting inside settings, so writing through it
			// fills that setting. Storing the option's own name there lets the checks after the
			// loop see which option reached which setting; if two options shared one, the later
			// name would overwrite the earlier.
			std::optional<std::string>* setting = orv_tls_option_setting(settings, table[i].val);

			ASSERT_NE(nullptr, setting) << table[i].name;
			*setting = table[i].name;
		}

		EXPECT_EQ((std::vector<std::string>{"tls-connect", "tls-ca-file", "tls-crl-file", p.issuer, p.subject,
					"tls-cert-file", "tls-key-file", "tls-psk-identity", "tls-psk-file"}), options);
		EXPECT_EQ("tls-connect", settings.connect.value_or(""));
		// No option in the table maps to the accept setting, so it must still be absent after the
		// loop.
		EXPECT_FALSE(settings.accept.has_value());
		EXPECT_EQ("tls-ca-file", settings.ca_file.value_or(""));
		EXPECT_EQ("tls-crl-file", settings.crl_file.value_or(""));
		EXPECT_EQ(p.issuer, settings.server_cert_issuer.value_or(""));
		EXPECT_EQ(p.subject, settings.server_cert_subject.value_or(""));
		EXPECT_EQ("tls-cert-file", settings.cert_file.value_or(""));
		EXPECT_EQ("tls-key-file", settings.key_file.value_or(""));
		EXPECT_EQ("tls-psk-identity", settings.psk_identity.value_or(""));
		EXPECT_EQ("tls-psk-file", settings.psk_file.value_or(""));
	}

	// The TLS values run from ORV_TLS_OPTION_FIRST up to but not including ORV_TLS_OPTION_END, so
	// the loop probes just outside both ends.
	orv_tls_settings settings;

	// The programs' own option values name no setting.
	for (int value : {static_cast<int>('s'), ORV_TLS_OPTION_FIRST - 1, ORV_TLS_OPTION_END})
		EXPECT_EQ(nullptr, orv_tls_option_setting(settings, value)) << value;
}

// The whole line is compared, closing newline included, with the version macro of the library
// headers that this test is built against.
TEST(tls_library, version_line_names_the_linked_library)
{
	EXPECT_EQ(std::string("Compiled with ") + MBEDTLS_VERSION_STRING_FULL + "\n", orv_tls_version_text());
}
}  // namespace

// The TLS settings: their combination checks with the exact messages, and the
// process-wide values derived from them.
#include "orvcrypto.h"
#include "tls_internal.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "orvcommon.h"
#include "orvlog.h"

namespace
{

// The settings in the order of the emptiness check.
enum setting
{
	// The values index the names table and, added to ORV_TLS_OPTION_FIRST, form the option values
	// on the command line, so a new setting needs its row at the same position in names.
	s_connect,
	s_accept,
	s_ca_file,
	s_crl_file,
	s_issuer,
	s_subject,
	s_cert_file,
	s_key_file,
	s_psk_identity,
	s_psk_file,
	setting_count
};

// Rows are found by position alone: row i describes the setting with value i. The last column
// points at the member that holds the setting, which lets the checks and the option parser reach
// any setting by its index.
constexpr orv_tls_setting_name names[setting_count] = {
	{"TLSConnect", "tls-connect", "tls-connect", true, &orv_tls_settings::connect},
	{"TLSAccept", "tls-accept", "tls-accept", false, &orv_tls_settings::accept},
	{"TLSCAFile", "tls-ca-file", "tls-ca-file", true, &orv_tls_settings::ca_file},
	{"TLSCRLFile", "tls-crl-file", "tls-crl-file", true, &orv_tls_settings::crl_file},
	{"TLSServerCertIssuer", "tls-server-cert-issuer", "tls-agent-cert-issuer", true,
			&orv_tls_settings::server_cert_issuer},
	{"TLSServerCertSubject", "tls-server-cert-subject", "tls-agent-cert-subject", true,
			&orv_tls_settings::server_cert_subject},
	{"TLSCertFile", "tls-cert-file", "tls-cert-file", true, &orv_tls_settings::cert_file},
	{"TLSKeyFile", "tls-key-file", "tls-key-file", true, &orv_tls_settings::key_file},
	{"TLSPSKIdentity", "tls-psk-identity", "tls-psk-identity", true, &orv_tls_settings::psk_identity},
	{"TLSPSKFile", "tls-psk-file", "tls-psk-file", true, &orv_tls_settings::psk_file},
};

// Ties the public constant, which is the fixed extent of the span from orv_tls_setting_names(), to
// the enum. Only the counts are compared, so two swapped rows would still compile.
static_assert(ORV_TLS_SETTING_COUNT == setting_count, "one row per setting");

// Builds the messages in the naming style of one program: the get program
// names its options, the sender both the parameter and its option, every
// other program the configuration parameter.
class message_forms
{
public:
	explicit message_forms(unsigned program) : program_(program) {}

	std::string empty(setting a) const
	{
		if (two_names())
		{
			// option() returns a temporary string; its c_str() stays valid because the temporary
			// lives until the whole return expression is done.
			return orv_format("configuration parameter \"%s\" or \"%s\" is defined but empty", parameter(a),
					option(a).c_str());
		}

		return orv_format("configuration parameter \"%s\" is defined but empty", name(a).c_str());
	}

	std::string invalid(setting a) const
	{
		if (two_names())
			return orv_format("invalid value of \"%s\" or \"%s\" parameter", parameter(a), option(a).c_str());

		return orv_format("invalid value of \"%s\" parameter", name(a).c_str());
	}

	// Here a is the setting that is present and b the one it lacks. With a = s_cert_file and b =
	// s_key_file, a program that is neither sender nor get reports: parameter "TLSCertFile" is
	// defined, but "TLSKeyFile" is not defined.
	std::string depends(setting a, setting b) const
	{
		if (two_names())
		{
			return orv_format("parameter \"%s\" or \"%s\" is defined, but neither \"%s\" nor \"%s\" is defined",
					parameter(a), option(a).c_str(), parameter(b), option(b).c_str());
		}

		return orv_format("parameter \"%s\" is defined, but \"%s\" is not defined", name(a).c_str(),
				name(b).c_str());
	}

	// For a setting whose value, not its mere presence, calls for another: "psk" as the connect
	// word needs the PSK file, while "unencrypted" needs nothing.
	std::string requires_setting(setting a, setting b) const
	{
		if (two_names())
		{
			return orv_format("parameter \"%s\" or \"%s\" value requires \"%s\" or \"%s\", but neither of them is"
					" defined", parameter(a), option(a).c_str(), parameter(b), option(b).c_str());
		}

		return orv_format("parameter \"%s\" value requires \"%s\", but it is not defined", name(a).c_str(),
				name(b).c_str());
	}

	std::string not_utf8(setting a) const
	{
		if (two_names())
		{
			return orv_format("parameter \"%s\" or \"%s\" value is not a valid UTF-8 string", parameter(a),
					option(a).c_str());
		}

		return orv_format("parameter \"%s\" value is not a valid UTF-8 string", name(a).c_str());
	}

private:
	bool two_names() const { return 0 != (program_ & ORV_PROGRAM_SENDER); }
	static const char* parameter(setting a) { return names[a].parameter; }
	static std::string option(setting a) { return std::string("--") + names[a].sender_option; }

	// Reached only when the sender bit is clear, since two_names() is tested first in each
	// message.
	std::string name(setting a) const
	{
		return 0 != (program_ & ORV_PROGRAM_GET) ? std::string("--") + names[a].get_option : names[a].parameter;
	}

	unsigned program_;
};

// The reference points into the given settings object and must not outlive it.
const std::optional<std::string>& value(const orv_tls_settings& settings, setting a)
{
	return settings.*names[a].member;
}

// An empty string is blank too: with no character to find, the search also gives npos.
bool blank(const std::string& text)
{
	return std::string::npos == text.find_first_not_of(" \t\n\v\f\r");
}

// The kind named by a connect or accept word, or 0.
int kind_of(std::string_view word)
{
	// Words match exactly, with case and spaces significant, so "PSK" or " psk" yields 0.
	if ("unencrypted" == word)
		return ORV_CONNECTION_UNENCRYPTED;

	if ("psk" == word)
		return ORV_CONNECTION_PSK;

	if ("cert" == word)
		return ORV_CONNECTION_CERT;

	return 0;
}

// Takes a comma-separated list and joins the kinds as bits, so repeated words do no harm.
// "cert,psk" adds the cert bit, drops "cert," and then adds the psk bit. An empty item, as after
// the comma in "psk,", fails. On failure accept_set may hold the kinds read so far.
int parse_accept(std::string_view text, unsigned& accept_set)
{
	accept_set = 0;

	for (;;)
	{
		size_t comma = text.find(',');
		// For the last item comma is npos, and substr then takes all the remaining text.
		int kind = kind_of(text.substr(0, comma));

		if (0 == kind)
			return FAIL;

		accept_set |= static_cast<unsigned>(kind);

		if (std::string_view::npos == comma)
			return SUCCEED;

		text.remove_prefix(comma + 1);
	}
}

struct process_values
{
	orv_tls_settings settings;
	orv_tls_derived derived;
	unsigned program = 0;
};

process_values& configured()
{
	// Built on the first call, so it is ready whichever file's static objects ask for it first.
	static process_values values;

	return values;
}

}  // namespace

bool orv_tls_settings::any() const
{
	for (const orv_tls_setting_name& row : names)
	{
		// Presence is what counts: a setting given as an empty string is still reported as set.
		if ((this->*row.member).has_value())
			return true;
	}

	return false;
}

std::span<const orv_tls_setting_name, ORV_TLS_SETTING_COUNT> orv_tls_setting_names()
{
	return names;
}

std::vector<orv_long_option> orv_tls_long_options(std::span<const orv_long_option> own, unsigned program)
{
	std::vector<orv_long_option> table(own.begin(), own.end());

	for (int i = 0; i < setting_count; i++)
	{
		// A skipped row leaves a gap in the option values instead of shifting them: TLSAccept has
		// index 1, yet TLSCAFile keeps ORV_TLS_OPTION_FIRST + 2. orv_tls_option_setting() relies
		// on this when it subtracts to get the index.
		if (!names[i].client_option)
			continue;

		const char* option = 0 != (program & ORV_PROGRAM_GET) ? names[i].get_option : names[i].sender_option;

		table.push_back({option, ORV_REQUIRED_ARGUMENT, nullptr, ORV_TLS_OPTION_FIRST + i});
	}

	// The all-null row marks the end of the table, so the caller's own options should come without
	// one.
	table.push_back({nullptr, 0, nullptr, 0});

	return table;
}

std::optional<std::string>* orv_tls_option_setting(orv_tls_settings& settings, int option_value)
{
	// The range check guards the table index below; null tells the caller that the option is not a
	// TLS setting.
	if (ORV_TLS_OPTION_FIRST > option_value || ORV_TLS_OPTION_END <= option_value)
		return nullptr;

	return &(settings.*names[option_value - ORV_TLS_OPTION_FIRST].member);
}

int orv_tls_client_connection_of(const orv_tls_settings& settings, orv_tls_client_connection& connection)
{
	connection = orv_tls_client_connection{};

	if (!settings.connect.has_value())
		return SUCCEED;

	// An unknown word gives 0 and lands in the default branch, which resets the result before
	// failing.
	switch (connection.kind = kind_of(*settings.connect))
	{
		case ORV_CONNECTION_UNENCRYPTED:
			return SUCCEED;
		case ORV_CONNECTION_PSK:
			connection.arg1 = tls_text_or_null(settings.psk_identity);
			return SUCCEED;
		case ORV_CONNECTION_CERT:
			connection.arg1 = tls_text_or_null(settings.server_cert_issuer);
			connection.arg2 = tls_text_or_null(settings.server_cert_subject);
			return SUCCEED;
		default:
			connection = orv_tls_client_connection{};
			return FAIL;
	}
}

// The first failed check decides the message, so the order of the checks is visible to users.
// derived is reset at the start and filled along the way; after a failure it may be partly filled.
int orv_tls_validate(const orv_tls_settings& settings, const orv_tls_scope& scope, orv_tls_derived& derived,
		std::string& error)
{
	const message_forms forms(scope.program);
	auto has = [&settings](setting a) { return value(settings, a).has_value(); };

	derived = orv_tls_derived{};

	// Running this first lets every later check treat a present setting as one with real text.
	for (int i = 0; i < setting_count; i++)
	{
		if (has(static_cast<setting>(i)) && blank(*value(settings, static_cast<setting>(i))))
		{
			error = forms.empty(static_cast<setting>(i));
			return FAIL;
		}
	}

	// Testing has() first keeps a missing connect setting, which is allowed, apart from an unknown
	// word, which yields 0.
	if (has(s_connect) && 0 == (derived.connect_kind = kind_of(*settings.connect)))
	{
		error = forms.invalid(s_connect);
		return FAIL;
	}

	if (has(s_accept) && SUCCEED != parse_accept(*settings.accept, derived.accept_set))
	{
		error = forms.invalid(s_accept);
		return FAIL;
	}

	if (has(s_cert_file))
	{
		if (!has(s_key_file))
		{
			error = forms.depends(s_cert_file, s_key_file);
			return FAIL;
		}

		if (!has(s_ca_file))
		{
			error = forms.depends(s_cert_file, s_ca_file);
			return FAIL;
		}
	}
	else
	{
		// Without a certificate none of its companions may stand alone: TLSCAFile by itself is
		// reported as depending on TLSCertFile.
		for (setting a : {s_key_file, s_ca_file, s_crl_file, s_issuer, s_subject})
		{
			if (has(a))
			{
				error = forms.depends(a, s_cert_file);
				return FAIL;
			}
		}
	}

	if (has(s_psk_file))
	{
		if (!has(s_psk_identity))
		{
			error = forms.depends(s_psk_file, s_psk_identity);
			return FAIL;
		}

		// Checked only once file and identity are both known to be present, so a missing partner
		// is reported before bad encoding.
		if (SUCCEED != orv_utf8_valid(*settings.psk_identity))
		{
			error = forms.not_utf8(s_psk_identity);
			return FAIL;
		}
	}
	else if (has(s_psk_identity))
	{
		error = forms.depends(s_psk_identity, s_psk_file);
		return FAIL;
	}

	const unsigned program = scope.program;
	// Sender and get always connect out; an agent does so only with active servers, and accepts
	// only when it listens. Both can hold for an agent, and then both blocks below apply.
	const bool outgoing = (0 != (program & ORV_PROGRAM_AGENT) && scope.active_servers) ||
			0 != (program & (ORV_PROGRAM_SENDER | ORV_PROGRAM_GET));
	const bool incoming = 0 != (program & ORV_PROGRAM_AGENT) && scope.listens;

	if (outgoing)
	{
		if (has(s_cert_file) && !has(s_connect))
		{
			error = forms.depends(s_cert_file, s_connect);
			return FAIL;
		}

		if (has(s_psk_file) && !has(s_connect))
		{
			error = forms.depends(s_psk_file, s_connect);
			return FAIL;
		}

		// The reverse is allowed: a certificate together with "unencrypted" passes, as only the
		// chosen kind must have its files.
		if (ORV_CONNECTION_CERT == derived.connect_kind && !has(s_cert_file))
		{
			error = forms.requires_setting(s_connect, s_cert_file);
			return FAIL;
		}

		if (ORV_CONNECTION_PSK == derived.connect_kind && !has(s_psk_file))
		{
			error = forms.requires_setting(s_connect, s_psk_file);
			return FAIL;
		}
	}

	if (incoming)
	{
		if (has(s_cert_file) && !has(s_accept))
		{
			error = forms.depends(s_cert_file, s_accept);
			return FAIL;
		}

		if (has(s_psk_file) && !has(s_accept))
		{
			error = forms.depends(s_psk_file, s_accept);
			return FAIL;
		}

		// Each accepted kind is tested by its own bit, so "cert,psk" needs both the certificate
		// and the PSK file, and "unencrypted,psk" only the latter.
		if (0 != (derived.accept_set & ORV_CONNECTION_CERT) && !has(s_cert_file))
		{
			error = forms.requires_setting(s_accept, s_cert_file);
			return FAIL;
		}

		if (0 != (derived.accept_set & ORV_CONNECTION_PSK) && !has(s_psk_file))
		{
			error = forms.requires_setting(s_accept, s_psk_file);
			return FAIL;
		}
	}

	return SUCCEED;
}

int orv_tls_check_config(const orv_tls_settings& settings, const orv_tls_scope& scope, std::string& error)
{
	process_values& values = configured();

	// The derived values are written straight into the process-wide state, while settings and
	// program are stored only after the checks succeed.
	if (SUCCEED != orv_tls_validate(settings, scope, values.derived, error))
	{
		orv_tls_release();
		return FAIL;
	}

	values.settings = settings;
	values.program = scope.program;
	return SUCCEED;
}

const orv_tls_settings& orv_tls_configured_settings()
{
	// The reference is to the process-wide object, so a later successful orv_tls_check_config()
	// changes what its holders see.
	return configured().settings;
}

int orv_tls_connect_kind()
{
	return configured().derived.connect_kind;
}

unsigned orv_tls_accept_set()
{
	return configured().derived.accept_set;
}

unsigned tls_configured_program()
{
	return configured().program;
}

std::string orv_tls_unchecked_peer_warning()
{
	const orv_tls_settings& settings = configured().settings;

	// Either an issuer or a subject is enough to silence the warning, as is any connect kind other
	// than certificate. Callers test for the empty string.
	if (ORV_CONNECTION_CERT != configured().derived.connect_kind || settings.server_cert_issuer.has_value() ||
			settings.server_cert_subject.has_value())
	{
		return "";
	}

	return "TLS connections with certificates accept any peer certificate issued by the trusted CA: the peer's"
			" host name is not checked and neither an issuer nor a subject of the peer certificate is required";
}

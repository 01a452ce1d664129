// The get program's command line.
#include "command_line.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

namespace
{
// Turns the argument vector into a get_settings and one of four commands. Each option the parser
// yields is counted under its own code and its text is stored through text_setting and
// tls_setting, while -p is held back as raw text. After the loop the counts show whether -s and -k
// came and whether anything was repeated, and only then are the port and the leftover arguments
// examined. The option string, the enum and the table must agree, because the parser's return
// value is both the index into the counts and the key of the setting lookups.
constexpr const char* get_short_options = "s:p:k:I:hV";

// Table order matters: repeated options are reported in this order.
constexpr orv_long_option get_own_options[] = {
	{"host", ORV_REQUIRED_ARGUMENT, nullptr, 's'},
	{"port", ORV_REQUIRED_ARGUMENT, nullptr, 'p'},
	{"key", ORV_REQUIRED_ARGUMENT, nullptr, 'k'},
	{"source-address", ORV_REQUIRED_ARGUMENT, nullptr, 'I'},
	{"help", ORV_NO_ARGUMENT, nullptr, 'h'},
	{"version", ORV_NO_ARGUMENT, nullptr, 'V'},
};

// The program's own options, then the TLS options.
const orv_long_option* get_long_options()
{
	static const std::vector<orv_long_option> table = orv_tls_long_options(get_own_options, ORV_PROGRAM_GET);

	return table.data();
}

using option_counts = std::array<int, ORV_TLS_OPTION_END>;

std::string* text_setting(get_settings& settings, int option)
{
	switch (option)
	{
		case 's': return &settings.host;
		case 'k': return &settings.key;
		case 'I': return &settings.source_ip;
		default: break;
	}

	if (std::optional<std::string>* tls = orv_tls_option_setting(settings.tls, option); nullptr != tls)
		return &tls->emplace();

	return nullptr;
}

constexpr long max_port = 65535;

// A port is a decimal number from 0 to 65535 in the C library's form
// (leading white space, an optional sign, digits and nothing after them).
// Anything else is refused: keeping only the low 16 bits, or taking text
// without digits as 0, would quietly ask some other port than the one given.
int port_from_text(const char* text, unsigned short& port, std::string& error)
{
	const char* p = text;

	while (std::isspace(static_cast<unsigned char>(*p)))
		p++;

	bool negative = '-' == *p;

	if ('+' == *p || '-' == *p)
		p++;

	const char* digits = p;
	long value = 0;

	// Digits stop being added once the value passes 65535, so it never exceeds 655359 and fits a
	// long however long the text is: "9999999" stays at 99999 and still fails the range test.
	for (; std::isdigit(static_cast<unsigned char>(*p)); p++)
	{
		// Any number past the range is as wrong as the first one.
		if (max_port >= value)
			value = value * 10 + (*p - '0');
	}

	// Equal pointers mean that no digit was read, as for "" or "+"; a character left over means
	// trailing text, as in "80x".
	if (digits == p || '\0' != *p)
	{
		error = orv_format("Incorrect port number \"%s\": not a number", text);
		return FAIL;
	}

	// The sign is judged together with the value, so "-0" is accepted as 0 while "-1" is out of
	// range.
	if (max_port < value || (negative && 0 != value))
	{
		error = orv_format("Incorrect port number \"%s\". Allowed [0:%ld]", text, max_port);
		return FAIL;
	}

	port = static_cast<unsigned short>(value);

	return SUCCEED;
}

// Reports every repeated option; true when there was any.
bool report_repeated_options(const option_counts& counts)
{
	bool repeated = false;

	for (const orv_long_option* row = get_long_options(); nullptr != row->name; row++)
	{
		if (1 >= counts[row->val])
			continue;

		if (row->val < 256)
			orv_print_stderr("option \"-%c\" or \"--%s\" specified multiple times", row->val, row->name);
		else
			orv_print_stderr("option \"--%s\" specified multiple times", row->name);
		repeated = true;
	}

	return repeated;
}
}  // namespace

get_command parse_get_command_line(int argc, char** argv, get_settings& settings)
{
	option_counts counts{};
	bool any_option = false;
	bool failed = false;
	const char* port_text = nullptr;
	int ch;

	settings = get_settings{};

	while (-1 != (ch = orv_parse_options(argc, argv, get_short_options, get_long_options(), nullptr)))
	{
		if (const std::string& message = orv_option_error(); !message.empty())
			orv_print_stderr("%s", message.c_str());

		any_option = true;
		if (0 <= ch && ch < ORV_TLS_OPTION_END)
			counts[ch]++;

		if ('h' == ch)
			return get_command::show_help;
		if ('V' == ch)
			return get_command::show_version;

		if ('p' == ch)
			port_text = orv_optarg;
		else if (std::string* setting = text_setting(settings, ch); nullptr != setting)
			*setting = orv_optarg;
		else
		{
			orv_show_usage(get_program_texts());
			return get_command::fail;
		}
	}

	if (!any_option || 0 == counts['s'] || 0 == counts['k'])
	{
		orv_show_usage(get_program_texts());
		failed = true;
	}

	if (report_repeated_options(counts))
		failed = true;

	if (std::string error; !failed && nullptr != port_text &&
			SUCCEED != port_from_text(port_text, settings.port, error))
	{
		orv_print_stderr("%s", error.c_str());
		failed = true;
	}

	if (!failed && argc > orv_optind)
	{
		for (int i = orv_optind; i < argc; i++)
			orv_print_stderr("invalid parameter \"%s\"", argv[i]);

		printf("Try '%s --help' for more information.\n", orv_progname());
		fflush(stdout);
		failed = true;
	}

	return failed ? get_command::fail : get_command::query;
}

// The sender's command line.
#include "command_line.h"

#include <array>
#include <cstdio>
#include <vector>

#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

namespace
{
// Turns the sender's arguments into a sender_settings and a command, and refuses combinations that
// do not describe one way of sending. The loop counts each option under its own code and stores
// its argument. Afterwards the counts are checked for repeats, reduced to a bit mask by
// seen_options and compared with the rows of sending_ways. That order matters, because the mask no
// longer tells one occurrence from several. The option string, the enum, the table and the switch
// must be kept in step when an option is added.
constexpr const char* sender_short_options = "c:I:z:p:s:k:o:Ti:rvhV";

// Table order matters: repeated options are reported in this order.
constexpr orv_long_option sender_own_options[] = {
	{"config", ORV_REQUIRED_ARGUMENT, nullptr, 'c'},
	{"orvane-server", ORV_REQUIRED_ARGUMENT, nullptr, 'z'},
	{"port", ORV_REQUIRED_ARGUMENT, nullptr, 'p'},
	{"host", ORV_REQUIRED_ARGUMENT, nullptr, 's'},
	{"source-address", ORV_REQUIRED_ARGUMENT, nullptr, 'I'},
	{"key", ORV_REQUIRED_ARGUMENT, nullptr, 'k'},
	{"value", ORV_REQUIRED_ARGUMENT, nullptr, 'o'},
	{"input-file", ORV_REQUIRED_ARGUMENT, nullptr, 'i'},
	{"with-timestamps", ORV_NO_ARGUMENT, nullptr, 'T'},
	{"real-time", ORV_NO_ARGUMENT, nullptr, 'r'},
	{"verbose", ORV_NO_ARGUMENT, nullptr, 'v'},
	{"help", ORV_NO_ARGUMENT, nullptr, 'h'},
	{"version", ORV_NO_ARGUMENT, nullptr, 'V'},
};

// The program's own options, then the TLS options.
const orv_long_option* sender_long_options()
{
	static const std::vector<orv_long_option> table =
			orv_tls_long_options(sender_own_options, ORV_PROGRAM_SENDER);

	return table.data();
}

using option_counts = std::array<int, ORV_TLS_OPTION_END>;

// Options that decide which of the ways to send is meant.
enum : unsigned
{
	// Each option has a bit of its own, so a whole set of options can be tested against a row with
	// a few mask operations.
	seen_c = 1u << 0,
	seen_z = 1u << 1,
	seen_s = 1u << 2,
	seen_k = 1u << 3,
	seen_o = 1u << 4,
	seen_i = 1u << 5,
	seen_T = 1u << 6,
	seen_r = 1u << 7,
	seen_p = 1u << 8,
	seen_I = 1u << 9,
};

// The four ways to send: which options each requires and which it accepts.
struct sending_way
{
	unsigned required;
	unsigned optional;
};

// The first and third rows send a single value given with -k and -o, the second and fourth read an
// input file. With -c the server becomes optional. -T and -r appear only in the file rows, so
// giving either with -o is refused.
constexpr sending_way sending_ways[] = {
	{seen_z | seen_s | seen_k | seen_o, seen_p | seen_I},
	{seen_z | seen_i, seen_s | seen_T | seen_r | seen_p | seen_I},
	{seen_c | seen_k | seen_o, seen_z | seen_s | seen_p | seen_I},
	{seen_c | seen_i, seen_z | seen_s | seen_T | seen_r | seen_p | seen_I},
};

// Keeps the first occurrence of an option whose repeats are refused later.
void keep_first(std::string& setting, const char* arg, int count)
{
	// The count already includes the current occurrence, so 1 means the first one; the caller has
	// to count before it stores.
	if (1 == count)
		setting = arg;
}

// Reports every repeated option, then fails if there was any.
int check_repeated_options(const option_counts& counts)
{
	int ret = SUCCEED;

	for (const orv_long_option* row = sender_long_options(); nullptr != row->name; row++)
	{
		const int count = counts[row->val];

		if ('v' == row->val)
		{
			if (2 < count)
			{
				orv_print_stderr("option \"-v\" or \"--verbose\" specified more than 2 times");
				ret = FAIL;
			}
			continue;
		}

		if (1 >= count)
			continue;

		if (row->val < 256)
			orv_print_stderr("option \"-%c\" or \"--%s\" specified multiple times", row->val, row->name);
		else
			orv_print_stderr("option \"--%s\" specified multiple times", row->name);
		ret = FAIL;
	}

	return ret;
}

// TLS options and -v have no bit here, so they never influence which way of sending is recognised.
unsigned seen_options(const option_counts& counts)
{
	constexpr struct
	{
		char letter;
		unsigned bit;
	} bits[] = {{'c', seen_c}, {'z', seen_z}, {'s', seen_s}, {'k', seen_k}, {'o', seen_o}, {'i', seen_i},
			{'T', seen_T}, {'r', seen_r}, {'p', seen_p}, {'I', seen_I}};

	unsigned seen = 0;

	for (const auto& b : bits)
	{
		// The cast keeps the index from being negative where plain char is signed.
		if (0 != counts[static_cast<unsigned char>(b.letter)])
			seen |= b.bit;
	}

	return seen;
}

bool is_sending_way(unsigned seen)
{
	for (const auto& way : sending_ways)
	{
		// A row matches when all its required bits are present and nothing outside required and
		// optional is. For -z -i -k the mask is 2 + 32 + 8 = 42: the second row finds its required
		// 34, but the 8 of -k is left over, and no other row has its required bits, so the set is
		// refused.
		if (way.required == (seen & way.required) && 0 == (seen & ~(way.required | way.optional)))
			return true;
	}

	return false;
}
}  // namespace

sender_command parse_sender_command_line(int argc, char** argv, sender_settings& settings)
{
	option_counts counts{};
	int ch;

	settings = sender_settings{};

	while (-1 != (ch = orv_parse_options(argc, argv, sender_short_options, sender_long_options(), nullptr)))
	{
		if (const std::string& message = orv_option_error(); !message.empty())
			orv_print_stderr("%s", message.c_str());

		if (0 <= ch && ch < ORV_TLS_OPTION_END)
			counts[ch]++;

		switch (ch)
		{
			case 'c':
				keep_first(settings.config_file, orv_optarg, counts[ch]);
				break;
			case 'z':
				keep_first(settings.server, orv_optarg, counts[ch]);
				break;
			case 'p':
				settings.port = orv_optarg;
				break;
			case 's':
				keep_first(settings.host, orv_optarg, counts[ch]);
				break;
			case 'I':
				keep_first(settings.source_ip, orv_optarg, counts[ch]);
				break;
			case 'k':
				keep_first(settings.key, orv_optarg, counts[ch]);
				break;
			case 'o':
				keep_first(settings.value, orv_optarg, counts[ch]);
				break;
			case 'i':
				keep_first(settings.input_file, orv_optarg, counts[ch]);
				break;
			case 'T':
				settings.with_timestamps = true;
				break;
			case 'r':
				settings.real_time = true;
				break;
			case 'v':
				if (LOG_LEVEL_CRIT == settings.log_level)
					settings.log_level = LOG_LEVEL_WARNING;
				else if (LOG_LEVEL_WARNING == settings.log_level)
					settings.log_level = LOG_LEVEL_DEBUG;
				break;
			case 'h':
				return sender_command::show_help;
			case 'V':
				return sender_command::show_version;
			default:
				if (std::optional<std::string>* setting = orv_tls_option_setting(settings.tls, ch); nullptr != setting)
				{
					*setting = orv_optarg;
					break;
				}
				orv_show_usage(sender_program_texts());
				return sender_command::fail;
		}
	}

	if (SUCCEED != check_repeated_options(counts))
		return sender_command::fail;

	const unsigned seen = seen_options(counts);

	if (0 == (seen & (seen_c | seen_z)))
	{
		orv_print_stderr("either '-c' or '-z' option must be specified");
		orv_show_usage(sender_program_texts());
		printf("Try '%s --help' for more information.\n", orv_progname());
		fflush(stdout);
		return sender_command::fail;
	}

	if (!is_sending_way(seen))
	{
		orv_print_stderr("too few or mutually exclusive options used");
		orv_show_usage(sender_program_texts());
		return sender_command::fail;
	}

	if (argc > orv_optind)
	{
		for (int i = orv_optind; i < argc; i++)
			orv_print_stderr("invalid parameter \"%s\"", argv[i]);
		return sender_command::fail;
	}

	return sender_command::send;
}

// Command-line option parser.
//
// Short options come from an option string ("c:hV"), long options only from
// elements that begin with "--" and must name a table row exactly. By default
// non-option elements are moved behind the options so that the caller finds
// them from orv_optind on once the parse is over.
#include "orvcommon.h"

#include <algorithm>
#include <cstring>

char* orv_optarg = nullptr;
int orv_optind = 0;
int orv_opterr = 1;
int orv_optopt = 0;

namespace
{
enum class ordering
{
	permute,          // default: skip non-options and move them behind the options
	require_order,    // '+': stop at the first non-option
	return_in_order,  // '-': hand every non-option to the caller as option 1
};

struct parser_state
{
	bool initialised = false;
	ordering order = ordering::permute;
	// Rest of the element being scanned for grouped short options; null or
	// empty when the next element must be looked at.
	char* next_char = nullptr;
	// The non-options already skipped lie in [first_nonopt, last_nonopt).
	int first_nonopt = 0;
	int last_nonopt = 0;
};

parser_state state;
std::string message;

// Keeps the message of an error when messages are wanted.
void report(const char* fmt, ...) ORV_PRINTF(1, 2);

void report(const char* fmt, ...)
{
	if (0 == orv_opterr)
		return;

	va_list args;

	va_start(args, fmt);
	message = orv_vformat(fmt, args);
	va_end(args);
}

bool is_nonoption(const char* element)
{
	return '-' != element[0] || '\0' == element[1];
}

// Moves the skipped non-options [first_nonopt, last_nonopt) behind the
// options found since, [last_nonopt, orv_optind), keeping both orders.
void move_nonoptions_behind(char** argv)
{
	std::rotate(argv + state.first_nonopt, argv + state.last_nonopt, argv + orv_optind);
	state.first_nonopt += orv_optind - state.last_nonopt;
	state.last_nonopt = orv_optind;
}

const char* initialise(const char* optstring)
{
	if (0 == orv_optind)
		orv_optind = 1;

	state.first_nonopt = state.last_nonopt = orv_optind;
	state.next_char = nullptr;

	if ('-' == optstring[0])
	{
		state.order = ordering::return_in_order;
		optstring++;
	}
	else if ('+' == optstring[0])
	{
		state.order = ordering::require_order;
		optstring++;
	}
	else
		state.order = ordering::permute;

	state.initialised = true;
	return optstring;
}

const char* skip_ordering_prefix(const char* optstring)
{
	return ('-' == optstring[0] || '+' == optstring[0]) ? optstring + 1 : optstring;
}

// Result for a missing required argument.
int missing_argument_result(const char* optstring)
{
	return ':' == optstring[0] ? ':' : 0;
}

int parse_long_option(int argc, char** argv, const char* optstring, const orv_long_option* long_options,
		int* longindex)
{
	char* name = state.next_char;
	char* name_end = name;

	while ('\0' != *name_end && '=' != *name_end && '#' != *name_end)
		name_end++;

	const size_t name_len = static_cast<size_t>(name_end - name);
	int index = 0;
	const orv_long_option* found = nullptr;

	for (const orv_long_option* row = long_options; nullptr != row && nullptr != row->name; row++, index++)
	{
		if (name_len == strlen(row->name) && 0 == strncmp(row->name, name, name_len))
		{
			found = row;
			break;
		}
	}

	state.next_char = nullptr;
	orv_optind++;

	if (nullptr == found)
	{
		const std::string name_part(name, name_len);
		report("unrecognized option `--%s'", name_part.c_str());
		orv_optopt = 0;
		return 0;
	}

	if ('\0' != *name_end)
	{
		if (ORV_NO_ARGUMENT == found->has_arg)
		{
			report("option `--%s' doesn't allow an argument", found->name);
			orv_optopt = found->val;
			return 0;
		}
		orv_optarg = name_end + 1;
	}
	else if (ORV_REQUIRED_ARGUMENT == found->has_arg)
	{
		if (orv_optind >= argc)
		{
			report("option `--%s%s' requires an argument", found->name, "");
			orv_optopt = found->val;
			return missing_argument_result(optstring);
		}
		// Taken whatever it looks like, even when it begins with '-'.
		orv_optarg = argv[orv_optind++];
	}

	if (nullptr != longindex)
		*longindex = index;

	if (nullptr != found->flag)
	{
		*found->flag = found->val;
		return 0;
	}

	return found->val;
}

int parse_short_option(int argc, char** argv, const char* optstring)
{
	const char c = *state.next_char++;
	const char* spec = strchr(optstring, c);

	// The last letter of an element moves the index on to the next element.
	if ('\0' == *state.next_char)
		orv_optind++;

	if (nullptr == spec || ':' == c)
	{
		report("invalid option -- %c", c);
		orv_optopt = static_cast<unsigned char>(c);
		return 0;
	}

	if (':' != spec[1])
		return static_cast<unsigned char>(c);

	if (':' == spec[2])
	{
		// An optional argument counts only when it is attached.
		if ('\0' != *state.next_char)
		{
			orv_optarg = state.next_char;
			orv_optind++;
		}
	}
	else if ('\0' != *state.next_char)
	{
		orv_optarg = state.next_char;
		orv_optind++;
	}
	else if (orv_optind >= argc)
	{
		report("option requires an argument -- %c", c);
		orv_optopt = static_cast<unsigned char>(c);
		state.next_char = nullptr;
		return missing_argument_result(optstring);
	}
	else
		orv_optarg = argv[orv_optind++];

	state.next_char = nullptr;
	return static_cast<unsigned char>(c);
}
}  // namespace

int orv_parse_options(int argc, char** argv, const char* optstring, const orv_long_option* long_options,
		int* longindex)
{
	orv_optarg = nullptr;
	message.clear();

	if (0 == orv_optind || !state.initialised)
		optstring = initialise(optstring);
	else
		optstring = skip_ordering_prefix(optstring);

	if (nullptr == state.next_char || '\0' == *state.next_char)
	{
		// The caller may have moved orv_optind back.
		if (state.last_nonopt > orv_optind)
			state.last_nonopt = orv_optind;
		if (state.first_nonopt > orv_optind)
			state.first_nonopt = orv_optind;

		if (ordering::permute == state.order)
		{
			if (state.first_nonopt != state.last_nonopt && state.last_nonopt != orv_optind)
				move_nonoptions_behind(argv);
			else if (state.last_nonopt != orv_optind)
				state.first_nonopt = orv_optind;

			while (orv_optind < argc && is_nonoption(argv[orv_optind]))
				orv_optind++;
			state.last_nonopt = orv_optind;
		}

		// "--" ends the options; everything behind it is a non-option.
		if (orv_optind != argc && 0 == strcmp(argv[orv_optind], "--"))
		{
			orv_optind++;

			if (state.first_nonopt != state.last_nonopt && state.last_nonopt != orv_optind)
				move_nonoptions_behind(argv);
			else if (state.first_nonopt == state.last_nonopt)
				state.first_nonopt = orv_optind;
			state.last_nonopt = argc;
			orv_optind = argc;
		}

		if (orv_optind >= argc)
		{
			// Point at the first non-option, if any was skipped.
			if (state.first_nonopt != state.last_nonopt)
				orv_optind = state.first_nonopt;
			return -1;
		}

		if (is_nonoption(argv[orv_optind]))
		{
			if (ordering::require_order == state.order)
				return -1;

			orv_optarg = argv[orv_optind++];
			return 1;
		}

		if ('-' == argv[orv_optind][1])
		{
			state.next_char = argv[orv_optind] + 2;
			return parse_long_option(argc, argv, optstring, long_options, longindex);
		}

		state.next_char = argv[orv_optind] + 1;
	}

	return parse_short_option(argc, argv, optstring);
}

void orv_reset_options()
{
	orv_optarg = nullptr;
	orv_optind = 0;
	orv_opterr = 1;
	orv_optopt = 0;
	state = parser_state{};
	message.clear();
}

const std::string& orv_option_error()
{
	return message;
}

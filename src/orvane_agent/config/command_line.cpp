// The agent's command line.
#include "command_line.h"

#include <array>

#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

namespace
{
constexpr const char* agent_short_options = "c:hVpt:fidsxm";

// Table order matters: repeated options are reported in this order.
constexpr orv_long_option agent_long_options[] = {
	{"config", ORV_REQUIRED_ARGUMENT, nullptr, 'c'},
	{"foreground", ORV_NO_ARGUMENT, nullptr, 'f'},
	{"help", ORV_NO_ARGUMENT, nullptr, 'h'},
	{"version", ORV_NO_ARGUMENT, nullptr, 'V'},
	{"print", ORV_NO_ARGUMENT, nullptr, 'p'},
	{"test", ORV_REQUIRED_ARGUMENT, nullptr, 't'},
	{"install", ORV_NO_ARGUMENT, nullptr, 'i'},
	{"uninstall", ORV_NO_ARGUMENT, nullptr, 'd'},
	{"start", ORV_NO_ARGUMENT, nullptr, 's'},
	{"stop", ORV_NO_ARGUMENT, nullptr, 'x'},
	{"multiple-agents", ORV_NO_ARGUMENT, nullptr, 'm'},
	{nullptr, 0, nullptr, 0},
};

// Bits of the options that take part in the mutual-exclusion check.
constexpr int mask_print = 64, mask_test = 32, mask_install = 16, mask_uninstall = 8, mask_start = 4,
		mask_stop = 2, mask_multiple = 1;

using option_counts = std::array<int, 256>;

bool is_service_task(int task)
{
	return AGENT_TASK_INSTALL_SERVICE == task || AGENT_TASK_UNINSTALL_SERVICE == task ||
			AGENT_TASK_START_SERVICE == task || AGENT_TASK_STOP_SERVICE == task;
}

int check_flags_for_task(const agent_task& task)
{
	if (AGENT_TASK_RUN == task.task)
		return SUCCEED;

	if (is_service_task(task.task))
	{
		if (0 != (task.flags & AGENT_FLAG_FOREGROUND))
		{
			orv_print_stderr("foreground option cannot be used with Orvane agent services");
			return FAIL;
		}
	}
	else if (0 != (task.flags & AGENT_FLAG_MULTIPLE_AGENTS))
	{
		orv_print_stderr("multiple agents option can be used only with Orvane agent services");
		return FAIL;
	}

	return SUCCEED;
}

// Reports every option given more than once, then fails if there was any.
int check_repeated_options(const option_counts& counts)
{
	int ret = SUCCEED;

	for (const orv_long_option* row = agent_long_options; nullptr != row->name; row++)
	{
		if ('h' == row->val || 'V' == row->val || 1 >= counts[static_cast<unsigned char>(row->val)])
			continue;

		orv_print_stderr("option \"-%c\" or \"--%s\" specified multiple times", row->val, row->name);
		ret = FAIL;
	}

	return ret;
}

int check_mutually_exclusive(const option_counts& counts)
{
	constexpr struct
	{
		char letter;
		int bit;
	} bits[] = {{'p', mask_print}, {'t', mask_test}, {'i', mask_install}, {'d', mask_uninstall},
			{'s', mask_start}, {'x', mask_stop}, {'m', mask_multiple}};

	int mask = 0;

	for (const auto& b : bits)
	{
		if (0 != counts[static_cast<unsigned char>(b.letter)])
			mask |= b.bit;
	}

	switch (mask)
	{
		case 0:
		case mask_multiple:
		case mask_install:
		case mask_install | mask_multiple:
		case mask_uninstall:
		case mask_uninstall | mask_multiple:
		case mask_start:
		case mask_start | mask_multiple:
		case mask_stop:
		case mask_stop | mask_multiple:
		case mask_test:
		case mask_print:
			return SUCCEED;
	}

	orv_print_stderr("mutually exclusive options used");
	orv_show_usage(agent_program_texts());
	return FAIL;
}
}  // namespace

int parse_agent_command_line(int argc, char** argv, agent_command_line& result)
{
	option_counts counts{};
	bool have_config = false;
	int ch;

	result = agent_command_line{};

	while (-1 != (ch = orv_parse_options(argc, argv, agent_short_options, agent_long_options, nullptr)))
	{
		if (const std::string& message = orv_option_error(); !message.empty())
			orv_print_stderr("%s", message.c_str());

		counts[static_cast<unsigned char>(ch)]++;

		switch (ch)
		{
			case 'c':
				if (!have_config)
				{
					result.config_file = orv_optarg;
					have_config = true;
				}
				break;
			case 'f':
				result.task.flags |= AGENT_FLAG_FOREGROUND;
				break;
			case 'h':
				result.task.task = AGENT_TASK_SHOW_HELP;
				return SUCCEED;
			case 'V':
				result.task.task = AGENT_TASK_SHOW_VERSION;
				return SUCCEED;
			case 'p':
				if (AGENT_TASK_RUN == result.task.task)
					result.task.task = AGENT_TASK_PRINT_ITEMS;
				break;
			case 't':
				if (AGENT_TASK_RUN == result.task.task)
				{
					result.task.task = AGENT_TASK_TEST_ITEM;
					result.test_key = orv_optarg;
				}
				break;
			case 'i':
				result.task.task = AGENT_TASK_INSTALL_SERVICE;
				break;
			case 'd':
				result.task.task = AGENT_TASK_UNINSTALL_SERVICE;
				break;
			case 's':
				result.task.task = AGENT_TASK_START_SERVICE;
				break;
			case 'x':
				result.task.task = AGENT_TASK_STOP_SERVICE;
				break;
			case 'm':
				result.task.flags |= AGENT_FLAG_MULTIPLE_AGENTS;
				break;
			default:
				// The parser has already said what was wrong.
				result.task.task = AGENT_TASK_SHOW_USAGE;
				return SUCCEED;
		}
	}

	if (SUCCEED != check_flags_for_task(result.task) || SUCCEED != check_repeated_options(counts) ||
			SUCCEED != check_mutually_exclusive(counts))
	{
		result = agent_command_line{};
		return FAIL;
	}

	if (argc > orv_optind)
	{
		for (int i = orv_optind; i < argc; i++)
			orv_print_stderr("invalid parameter \"%s\"", argv[i]);

		result = agent_command_line{};
		return FAIL;
	}

	if (!have_config)
		result.config_file = AGENT_DEFAULT_CONFIG_FILE;

	return SUCCEED;
}

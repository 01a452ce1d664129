// The agent's entry by task.
#include "agent_program.h"

#include "agent_config.h"
#include "agent_exit.h"
#include "agent_lists.h"
#include "agent_main.h"
#include "command_line.h"
#include "error_mode.h"
#include "orvcommon.h"
#include "orvconf.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "orvperf.h"
#include "orvsys.h"
#include "orvsysinfo.h"
#include "program_texts.h"
#include "service.h"

namespace
{
int run_test_task(const agent_command_line& command_line)
{
	agent_config& cfg = agent_configuration();

	load_agent_config(ORV_CFG_FILE_OPTIONAL, command_line);
	init_perf_collector();
	load_perf_counters(cfg);
	register_list_parameters(cfg);
	free_raw_lists(cfg);

	if (AGENT_TASK_PRINT_ITEMS == command_line.task.task)
		orv_test_all_items();
	else
		orv_test_item(command_line.test_key.c_str());

	release_perf_collector();
	orv_metrics_release();
	orv_aliases_free();

	return 0;
}

int run_service_task(const agent_command_line& command_line)
{
	agent_config& cfg = agent_configuration();

	if (0 != (command_line.task.flags & AGENT_FLAG_MULTIPLE_AGENTS))
	{
		load_agent_config(ORV_CFG_FILE_REQUIRED, command_line);
		set_service_names_for_host(cfg.hostname.value_or(""));
	}
	else
		load_agent_config(ORV_CFG_FILE_OPTIONAL, command_line);

	free_raw_lists(cfg);

	const int rc = orv_service_task(command_line.task.task, command_line.task.flags);

	orv_metrics_release();

	return SUCCEED == rc ? 0 : 1;
}

int run_agent(const agent_command_line& command_line)
{
	const auto prepare = [&command_line]()
	{
		agent_config& cfg = agent_configuration();

		load_agent_config(ORV_CFG_FILE_REQUIRED, command_line);

		// A service installed with -m runs with -m: it reports under the
		// names that its installation registered, so that its events find
		// their message table.
		if (0 != (command_line.task.flags & AGENT_FLAG_MULTIPLE_AGENTS))
			set_service_names_for_host(cfg.hostname.value_or(""));

		register_list_parameters(cfg);
	};

	if (0 != (command_line.task.flags & AGENT_FLAG_FOREGROUND))
	{
		prepare();
		agent_main_entry(command_line.task.flags);
	}
	else if (SUCCEED != orv_service_run(prepare))
		return 1;

	return 0;
}
}  // namespace

int agent_program_main(int argc, char** argv)
{
	agent_command_line command_line;

	orv_install_new_handler();
	disable_error_dialogs();
	orv_set_progname(argv[0]);

	if (SUCCEED != parse_agent_command_line(argc, argv, command_line))
		return 1;

	orv_import_optional_functions();

	if (std::string error; SUCCEED != orv_metrics_setup(error))
		agent_exit_critical(error);

	switch (command_line.task.task)
	{
		case AGENT_TASK_SHOW_USAGE:
			orv_show_usage(agent_program_texts());
			return 1;
		case AGENT_TASK_SHOW_VERSION:
			orv_show_version(agent_program_texts(), orv_tls_version_text());
			return 0;
		case AGENT_TASK_SHOW_HELP:
			orv_show_help(agent_program_texts());
			return 0;
		case AGENT_TASK_PRINT_ITEMS:
		case AGENT_TASK_TEST_ITEM:
			return run_test_task(command_line);
		case AGENT_TASK_INSTALL_SERVICE:
		case AGENT_TASK_UNINSTALL_SERVICE:
		case AGENT_TASK_START_SERVICE:
		case AGENT_TASK_STOP_SERVICE:
			return run_service_task(command_line);
		default:
			return run_agent(command_line);
	}
}

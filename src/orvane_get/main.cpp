// Entry point of the get program.
#include "command_line.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

int main(int argc, char** argv)
{
	get_settings settings;

	orv_install_new_handler();
	orv_set_progname(argv[0]);

	switch (parse_get_command_line(argc, argv, settings))
	{
		case get_command::show_help:
			orv_show_help(get_program_texts());
			return 0;
		case get_command::show_version:
			orv_show_version(get_program_texts());
			return 0;
		case get_command::fail:
			return 1;
		case get_command::query:
			break;
	}

	// Querying the agent comes with the network layer; until then a complete
	// command line is answered with the usage.
	orv_show_usage(get_program_texts());
	return 1;
}

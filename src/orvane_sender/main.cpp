// Entry point of the sender.
#include "command_line.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

int main(int argc, char** argv)
{
	sender_settings settings;

	orv_install_new_handler();
	orv_set_progname(argv[0]);

	switch (parse_sender_command_line(argc, argv, settings))
	{
		case sender_command::show_help:
			orv_show_help(sender_program_texts());
			return 0;
		case sender_command::show_version:
			orv_show_version(sender_program_texts());
			return 0;
		case sender_command::fail:
			return 1;
		case sender_command::send:
			break;
	}

	// Reading the configuration file and sending come with the data path;
	// until then a complete command line is answered with the usage.
	orv_show_usage(sender_program_texts());
	return 1;
}

// Entry point of the get program.
#include "command_line.h"
#include "get_query.h"
#include "orvcommon.h"
#include "orvcomms.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "program_texts.h"

int main(int narrow_argc, char** narrow_argv)
{
	get_settings settings;
	orv_utf8_arguments arguments(narrow_argc, narrow_argv);
	const int argc = arguments.argc();
	char** argv = arguments.argv();

	orv_install_new_handler();
	orv_set_progname(argv[0]);

	switch (parse_get_command_line(argc, argv, settings))
	{
		case get_command::show_help:
			orv_show_help(get_program_texts());
			return 0;
		case get_command::show_version:
			orv_show_version(get_program_texts(), orv_tls_version_text());
			return 0;
		case get_command::fail:
			return 1;
		case get_command::query:
			break;
	}

	std::string error;

	// An invalid combination of TLS options ends the program here.
	if (settings.tls.any() && SUCCEED != orv_tls_check_config(settings.tls, orv_tls_scope{ORV_PROGRAM_GET, false, false},
			error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		return 1;
	}

	const get_connection connection = choose_get_connection(settings);
	const int kind = connection.kind;

	if (ORV_CONNECTION_UNENCRYPTED != kind)
	{
		orv_tls_library_init();

		if (SUCCEED != orv_tls_init_thread(error))
		{
			orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
			return 1;
		}
	}

	const int ret = query_agent(settings, connection);

	if (ORV_CONNECTION_UNENCRYPTED != kind)
		orv_tls_release();

	return SUCCEED == ret ? 0 : 1;
}

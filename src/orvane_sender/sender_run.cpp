// The sender's main flow: settings, checks, sending, summary and exit code.
#include "sender_run.h"

#include <cstdio>
#include <string>

#include "batch_exchange.h"
#include "input_loop.h"
#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "program_texts.h"
#include "sender_batches.h"
#include "sender_config.h"
#include "sender_port.h"
#include "sender_tls.h"

namespace
{
// Takes the program from its command line to its exit code. The options are parsed first, then
// completed from the configuration file, and the log is opened before the sending starts. The run
// picks a port, prepares the connection and hands one batches object either to the input loop or
// to the single-value path. The outcome comes back as a result code, with FAIL turned into exit
// code 1.
void print_failure(const sender_settings& settings)
{
	printf("Sending failed.%s\n", LOG_LEVEL_DEBUG == settings.log_level ? "" :
			" Use option -vv for more detailed output.");
	fflush(stdout);
}

// The one value of -k and -o.
int send_single_value(const sender_settings& settings, sender_batches& batches)
{
	if (settings.host.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "'Hostname' parameter required");
		return FAIL;
	}

	if (settings.key.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "Key required");
		return FAIL;
	}

	// An empty value is refused like a missing one, so this path does not send empty values.
	if (settings.value.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "Key value required");
		return FAIL;
	}

	batches.add(settings.host.c_str(), settings.key.c_str(), settings.value.c_str(), std::nullopt);
	batches.send();

	// Overlapping was not turned on for this object, so send() has already merged the answer and
	// the result is final.
	return batches.result();
}
}  // namespace

int run_sender(const sender_settings& settings)
{
	sender_target target;
	std::string error;

	if (settings.server.empty())
	{
		orv_log(LOG_LEVEL_CRIT, "'ServerActive' parameter required");
		print_failure(settings);
		return 1;
	}

	if (SUCCEED != choose_sender_port(settings.port, settings.config_port, target.port, error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		print_failure(settings);
		return 1;
	}

	// The reason for a failure has been logged by the call itself.
	if (SUCCEED != prepare_sender_connection(settings, target))
		return 1;

	target.server = settings.server;
	target.source_ip = settings.source_ip;
	target.with_timestamps = settings.with_timestamps;

	// The target must be complete here and outlive batches, which keeps a reference to it and
	// starts its first request at once.
	sender_batches batches(target);
	int ret, lines_read;

	if (!settings.input_file.empty())
	{
		input_options options;

		options.path = settings.input_file;
		options.with_timestamps = settings.with_timestamps;
		options.real_time = settings.real_time;
		options.default_host = settings.host;

		ret = run_input_loop(options, batches, lines_read);
	}
	else
	{
		ret = send_single_value(settings, batches);
		// The single value counts as one line, which gives "sent: 1; skipped: 0; total: 1".
		lines_read = 1;
	}

	if (FAIL != ret)
	{
		// Skipped lines are not counted on their own but derived: 10 lines read with 8 values
		// added shows 2 skipped.
		printf("sent: %d; skipped: %d; total: %d\n", batches.added(), lines_read - batches.added(), lines_read);
		fflush(stdout);
	}
	else
		print_failure(settings);

	// Results other than FAIL, such as 2 for values the server reported as failed, pass through as
	// the exit code.
	return FAIL == ret ? 1 : ret;
}

int sender_main(int argc, char** argv)
{
	sender_settings settings;

	orv_set_progname(argv[0]);

	switch (parse_sender_command_line(argc, argv, settings))
	{
		case sender_command::show_help:
			orv_show_help(sender_program_texts());
			return 0;
		case sender_command::show_version:
			orv_show_version(sender_program_texts(), orv_tls_version_text());
			return 0;
		case sender_command::fail:
			return 1;
		case sender_command::send:
			break;
	}

	// The log is not open yet, so this step reports its errors straight to standard error.
	if (!settings.config_file.empty() && SUCCEED != read_sender_config(settings))
		return 1;

	// Without a log file, messages go to standard error with a level prefix;
	// that destination cannot fail to open.
	std::string log_error;
	orv_log_open(LOG_TYPE_UNDEFINED, settings.log_level, nullptr, 0, log_error);

	int exit_code = run_sender(settings);

	// The batches object and its connection were local to run_sender, so they are gone before TLS
	// is released.
	orv_tls_release();
	orv_log_close();

	return exit_code;
}

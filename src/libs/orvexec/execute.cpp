// Captured command execution: the read loop with its time limit, size limit and
// polling, shared by both builds; the platform files start and kill commands.
#include "orvexec.h"

#include "exec_platform.h"
#include "orvlog.h"

#include <chrono>
#include <cstdint>

namespace
{
// Each read takes at most one block less its terminator, as the output has
// always been collected.
constexpr size_t read_block = 4096;
// An empty pipe is looked at again after this many milliseconds, so that the
// time limit is tested at least this often.
constexpr unsigned poll_interval_ms = 20;

using steady = std::chrono::steady_clock;

// Time limits are measured with a monotonic clock: a wall-clock step must
// neither kill a command early nor let it run on.
int64_t elapsed_ms(steady::time_point start)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

int read_output(exec_child& child, std::string* output, steady::time_point start, int64_t limit_ms)
{
	char block[read_block];
	size_t captured = 0;
	size_t available;

	while (SUCCEED == child.peek(available))
	{
		if (elapsed_ms(start) >= limit_ms)
			return TIMEOUT_ERROR;

		if (captured + available > ORV_EXECUTE_OUTPUT_MAX)
		{
			orv_log(LOG_LEVEL_ERR, "command output exceeded limit of %d KB",
					static_cast<int>((ORV_EXECUTE_OUTPUT_MAX + 1) / 1024));
			return FAIL;
		}

		if (0 == available)
		{
			child.idle(poll_interval_ms);
			continue;
		}

		size_t got = 0;
		std::string reason;

		if (SUCCEED != child.read(block, read_block - 1, got, reason))
		{
			orv_log(LOG_LEVEL_ERR, "cannot read command output: %s", reason.c_str());
			return FAIL;
		}

		captured += got;

		if (nullptr != output)
			output->append(block, got);
	}

	// The write end is closed everywhere: the command and every process that
	// received its output pipe have exited.
	return SUCCEED;
}
}  // namespace

int orv_execute_capture(const char* command, std::string* output, std::string& error, int timeout_seconds)
{
	error.clear();

	if (nullptr != output)
	{
		output->clear();
		output->reserve(read_block);
	}

	const std::string command_line = orv_execute_command_line(command);
	exec_child child;
	int ret = child.start(command, command_line, error);

	if (SUCCEED == ret)
	{
		const steady::time_point start = steady::now();
		const int64_t limit_ms = static_cast<int64_t>(timeout_seconds) * 1000;

		ret = read_output(child, output, start, limit_ms);

		// After the output has ended the interpreter gets the rest of the time
		// to exit. A read that failed (output over the limit, read error) is
		// not followed by this wait: the command is killed at once and the
		// failure stays a failure instead of turning into a time-out.
		if (SUCCEED == ret)
		{
			const int64_t left_ms = limit_ms - elapsed_ms(start);

			if (0 < left_ms && TIMEOUT_ERROR == child.wait_exit(static_cast<unsigned>(left_ms)))
				ret = TIMEOUT_ERROR;
		}
	}

	child.finish();

	if (TIMEOUT_ERROR == ret)
		error = "Timeout while executing a shell script.";
	else if (!error.empty())
		orv_log(LOG_LEVEL_WARNING, "%s", error.c_str());

	if (SUCCEED != ret && nullptr != output)
		std::string().swap(*output);

	return ret;
}

int orv_execute_nowait(const char* command)
{
	const std::string command_line = orv_execute_command_line(command);

	orv_log(LOG_LEVEL_DEBUG, "%s(): executing [%s]", "orv_execute_nowait", command_line.c_str());

	return exec_start_detached(command, command_line);
}

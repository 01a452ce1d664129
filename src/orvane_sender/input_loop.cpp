// Reading values from an input file or standard input and sending them in
// batches.
#include "input_loop.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "input_fields.h"
#include "line_reader.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "realtime_input.h"

namespace
{
constexpr int stdin_fd = 0;

class fd_source : public input_byte_source
{
public:
	explicit fd_source(int fd) : fd_(fd) {}

	int64_t read(char* buffer, size_t size) override { return orv_fd_read(fd_, buffer, size); }

private:
	int fd_;
};

// Closes an opened input file (never standard input).
struct file_closer
{
	int fd;
	~file_closer()
	{
		if (stdin_fd != fd)
			orv_fd_close(fd);
	}
};
}  // namespace

bool realtime_send_now(bool input_ready, double now, double& last_send)
{
	if (!input_ready)
		return true;

	if (0 == last_send)
	{
		last_send = now;
		return false;
	}

	return ORV_REALTIME_MAX_DELAY <= now - last_send;
}

int run_input_loop(const input_options& options, sender_batches& batches, int& lines_read)
{
	const bool from_stdin = "-" == options.path;
	int fd = stdin_fd;

	lines_read = 0;

	if (!from_stdin && -1 == (fd = orv_fd_open_read(options.path.c_str())))
	{
		orv_log(LOG_LEVEL_CRIT, "cannot open [%s]: %s", options.path.c_str(), orv_errno_text(errno));
		return FAIL;
	}

	file_closer closer{fd};
	fd_source plain(fd);
	std::unique_ptr<realtime_input> realtime;
	input_byte_source* source = &plain;

	if (from_stdin && options.real_time)
	{
		std::string error;

		realtime = std::make_unique<realtime_input>(stdin_fd);

		if (SUCCEED != realtime->start(error))
		{
			orv_log(LOG_LEVEL_CRIT, "failed to create a thread: %s", error.c_str());
			return FAIL;
		}

		source = realtime.get();
	}
	else if (!from_stdin)
	{
		// A file is read at once: its next batch is read and built while the
		// server handles the one before it. Input that may come slowly never
		// holds an answer back.
		batches.overlap_exchanges();
	}

	line_reader reader(*source);
	input_record record;
	std::string_view line;
	int ret = SUCCEED;

	while (batches.going_on())
	{
		line_status status = reader.next_line(line);

		if (line_status::error == status)
		{
			// Reported only when the batches before it went through, as if
			// reading had waited for them.
			batches.finish();

			if (batches.going_on())
			{
				orv_log(LOG_LEVEL_CRIT, "cannot read [%s]: %s", options.path.c_str(),
						orv_errno_text(reader.errno_value()));
			}

			ret = FAIL;
			break;
		}

		if (line_status::end == status)
			break;

		lines_read++;

		if (input_error error = parse_input_line(line, options.with_timestamps, options.default_host, record);
				input_error::none != error)
		{
			batches.finish();

			if (batches.going_on())
			{
				input_error_report report = describe_input_error(error, lines_read);

				orv_log(report.level, "%s", report.message.c_str());
			}

			ret = FAIL;
			break;
		}

		batches.add(record.host, record.key, record.value,
				options.with_timestamps ? std::optional<uint32_t>(record.timestamp) : std::nullopt);

		if (batches.full())
		{
			batches.send();
		}
		else if (nullptr != realtime)
		{
			const bool ready = reader.line_ready() || realtime->wait_ready(ORV_REALTIME_WAIT_MS);

			if (realtime_send_now(ready, orv_clock_seconds(), batches.last_send()))
				batches.send();
		}
	}

	// Values of a batch cut short by bad input are not sent.
	if (SUCCEED == ret && batches.going_on() && 0 != batches.pending())
		batches.send();

	batches.finish();

	return SUCCEED == ret ? batches.result() : FAIL;
}

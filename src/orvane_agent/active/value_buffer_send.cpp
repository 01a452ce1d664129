// Sending the buffer: the "agent data" request, when it goes out, and what a
// failed or successful delivery does to the buffer.
#include "value_buffer.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "orvcomms.h"
#include "orvlog.h"
#include "value_store.h"

namespace
{
// The connect time limit grows with the batch but never beyond this.
constexpr int max_upload_time_limit = 60;
// Batches of a backlog that one offer of the buffer sends at most.
constexpr int max_batches_in_a_row = 1000;
// While uploads fail, what the buffer file dropped is told this often at
// most: the shortest BufferFileAge.
constexpr int64_t drop_report_seconds = 600;

void put_text(orv_json_writer& j, const char* name, const std::string& value)
{
	orv_json_put_value(j, name, value.c_str(), orv_json_kind::text);
}

void put_element(orv_json_writer& j, const buffer_element& el)
{
	orv_json_put_object(j, nullptr);
	put_text(j, "host", el.host);
	put_text(j, "key", el.key);
	if (el.value)
		put_text(j, "value", *el.value);
	if (ITEM_STATE_NOTSUPPORTED == el.state)
		orv_json_put_uint64(j, "state", ITEM_STATE_NOTSUPPORTED);
	if (0 != (el.flags & ACTIVE_FLAGS_LOG_KIND))
		orv_json_put_uint64(j, "lastlogsize", el.lastlogsize);
	// A modification time before the epoch is no time at all.
	if (0 != (el.flags & ACTIVE_FLAG_LOGRT))
		orv_json_put_uint64(j, "mtime", static_cast<uint64_t>(std::max<int64_t>(el.mtime, 0)));
	if (0 != el.timestamp)
		orv_json_put_uint64(j, "timestamp", el.timestamp);
	if (el.source)
		put_text(j, "source", *el.source);
	if (0 != el.severity)
		orv_json_put_uint64(j, "severity", el.severity);
	if (0 != el.logeventid)
		orv_json_put_uint64(j, "eventid", el.logeventid);
	orv_json_put_uint64(j, "clock", static_cast<uint64_t>(el.clock));
	orv_json_put_uint64(j, "ns", static_cast<uint64_t>(el.ns));
	orv_json_close_level(j);
}
}  // namespace

void build_agent_data_request(orv_json_writer& j, const std::vector<buffer_element>& elements, int count)
{
	orv_json_put_value(j, "request", "agent data", orv_json_kind::text);
	orv_json_put_array(j, "data");

	for (int i = 0; i < count; i++)
		put_element(j, elements[static_cast<size_t>(i)]);

	orv_json_close_level(j);
}

int check_response(const char* response)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() response:'%s'", __func__, response);

	orv_json_span span;
	char value[ORV_JSON_NAME_SIZE];

	if (SUCCEED != orv_json_parse_text(response, span) ||
			SUCCEED != orv_json_get_value(span, "response", value, sizeof(value)) ||
			0 != std::strcmp(value, "success"))
	{
		return FAIL;
	}

	char info[ORV_JSON_NAME_SIZE];

	if (SUCCEED == orv_json_get_value(span, "info", info, sizeof(info)))
		orv_log(LOG_LEVEL_DEBUG, "info from server: '%s'", info);

	return SUCCEED;
}

int value_buffer::deliver(const char* server, unsigned short port, int count, orv_json_writer& j,
		std::string& prefix, std::string& error)
{
	orv_tls_client_connection tls;

	if (SUCCEED != active_connection_security(settings_, tls))
	{
		prefix.clear();
		error.clear();
		return FAIL;
	}

	std::unique_ptr<active_channel> channel = settings_.open_channel();
	const int time_limit =
			static_cast<int>(std::min<int64_t>(static_cast<int64_t>(count) * settings_.timeout, max_upload_time_limit));
	const char* source_ip = settings_.source_ip ? settings_.source_ip->c_str() : nullptr;
	int ret = FAIL;
	bool closed_unanswered = false;

	if (SUCCEED != channel->connect(source_ip, server, port, time_limit, tls.kind, tls.arg1, tls.arg2))
	{
		prefix = "[connect] ";
	}
	else
	{
		// The time of the request is the time the connection stood.
		const orv_timespec ts = settings_.clock();

		orv_json_put_uint64(j, "clock", static_cast<uint64_t>(ts.sec));
		orv_json_put_uint64(j, "ns", static_cast<uint64_t>(ts.ns));
		orv_log(LOG_LEVEL_DEBUG, "JSON before sending [%s]", j.buffer);

		const char* answer = nullptr;

		if (SUCCEED != channel->send(j.buffer, j.size))
		{
			prefix = "[send] ";
		}
		else if (SUCCEED != channel->recv(0, answer))
		{
			prefix = "[recv] ";
		}
		else if ('\0' == *answer)
		{
			// A server that closes the connection without a word has not
			// taken the values: they stay for the next attempt.
			prefix = "[recv] ";
			closed_unanswered = true;
		}
		else
		{
			orv_log(LOG_LEVEL_DEBUG, "JSON back [%s]", answer);
			orv_log(LOG_LEVEL_DEBUG, "%s", SUCCEED == check_response(answer) ? "OK" : "NOT OK");
			ret = SUCCEED;
		}
	}

	if (closed_unanswered)
		error = "connection closed without an answer";
	else if (SUCCEED != ret)
		error = channel->error_text();

	// Every path closes the connection, the failing ones included.
	channel->close();

	return ret;
}

int value_buffer::send_batch(const char* server, unsigned short port)
{
	const int size = capacity();
	const int64_t now = settings_.now();

	if (pcount_ < size / 2 && total() < size && now - lastsent_ < settings_.buffer_send)
	{
		orv_log(LOG_LEVEL_DEBUG,
				"%s() now:%" PRId64 " lastsent:%" PRId64 " now-lastsent:%" PRId64 " BufferSend:%d; will not send now",
				"send_buffer", now, lastsent_, now - lastsent_, settings_.buffer_send);
		return SUCCEED;
	}

	// With a buffer file the buffer is never full: while the server is
	// down, a failed upload is tried again the next second, not for every
	// new value.
	if (nullptr != settings_.store && 0 != first_error_ && now == last_attempt_)
		return FAIL;

	last_attempt_ = now;

	// What the buffer file holds is older than anything in memory, so it
	// goes first; a batch carries at most BufferSize values of it. The
	// values on their way to it are written now only when the batch needs
	// them.
	if (nullptr != settings_.store && settings_.store->count(store_key_) < size)
		flush_pending(true);

	int64_t last_id = 0;
	const bool from_store = nullptr != settings_.store && 0 < settings_.store->count(store_key_) &&
			SUCCEED == settings_.store->oldest(store_key_, size, batch_, last_id) && !batch_.empty();

	if (!from_store && 0 == count_)
		return SUCCEED;

	const std::vector<buffer_element>& batch = from_store ? batch_ : elements_;
	const int batch_count = from_store ? static_cast<int>(batch_.size()) : count_;
	orv_json_writer j;
	std::string prefix;
	std::string error;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	build_agent_data_request(j, batch, batch_count);

	if (SUCCEED != deliver(server, port, batch_count, j, prefix, error))
	{
		// The values stay, and so does the time of the last send: every later
		// call tries again at once. Only the change of state is a warning.
		if (0 == first_error_)
		{
			orv_log(LOG_LEVEL_WARNING, "active check data upload to [%s:%hu] started to fail (%s%s)", server, port,
					prefix.c_str(), error.c_str());
			first_error_ = now;
			last_drop_report_ = now;
			drops_reported_ = 0;
		}

		log_drops_while_failing(server, port, now);

		orv_log(LOG_LEVEL_DEBUG, "send value error: %s%s", prefix.c_str(), error.c_str());
		return FAIL;
	}

	if (from_store)
	{
		settings_.store->remove_through(store_key_, last_id, static_cast<int64_t>(batch_.size()));
	}
	else
	{
		for (int i = 0; i < count_; i++)
			elements_[static_cast<size_t>(i)] = buffer_element{};

		count_ = 0;
		pcount_ = 0;
	}

	lastsent_ = now;

	if (0 != first_error_)
	{
		orv_log(LOG_LEVEL_WARNING, "active check data upload to [%s:%hu] is working again", server, port);
		first_error_ = 0;
		log_drops(server, port);
	}

	return SUCCEED;
}

void value_buffer::log_drops_while_failing(const char* server, unsigned short port, int64_t now)
{
	if (nullptr == settings_.store || now - last_drop_report_ < drop_report_seconds)
		return;

	last_drop_report_ = now;

	const store_drops d = settings_.store->peek_drops(store_key(server, port));

	if (d.size + d.age == drops_reported_)
		return;

	drops_reported_ = d.size + d.age;
	orv_log(LOG_LEVEL_WARNING,
			"buffer file \"%s\" has dropped %" PRId64 " values of [%s:%hu] so far while uploads fail: %" PRId64
			" past BufferFileSize, %" PRId64 " past BufferFileAge",
			settings_.store->path().c_str(), drops_reported_, server, port, d.size, d.age);
}

void value_buffer::log_drops(const char* server, unsigned short port)
{
	if (nullptr == settings_.store)
		return;

	const store_drops d = settings_.store->take_drops(store_key(server, port));

	if (0 != d.size + d.age)
	{
		orv_log(LOG_LEVEL_WARNING,
				"buffer file \"%s\" dropped %" PRId64 " values of [%s:%hu]: %" PRId64 " past BufferFileSize, %" PRId64
				" past BufferFileAge",
				settings_.store->path().c_str(), d.size + d.age, server, port, d.size, d.age);
	}
}

int value_buffer::send_buffer(const char* server, unsigned short port)
{
	if (nullptr != settings_.store)
	{
		store_key(server, port);
		flush_pending(false);
	}

	orv_log(LOG_LEVEL_DEBUG, "In %s() host:'%s' port:%d entries:%d/%d", __func__, server, static_cast<int>(port),
			static_cast<int>(total()), capacity());

	int ret = 0 == total() ? SUCCEED : send_batch(server, port);

	// A backlog in the buffer file goes out batch after batch, for up to
	// the rest of the second, so that the items' schedule goes on too.
	if (nullptr != settings_.store)
	{
		const int64_t started = settings_.now();

		for (int batches = 1; SUCCEED == ret && batches < max_batches_in_a_row && total() >= capacity() &&
				settings_.now() == started; batches++)
		{
			ret = send_batch(server, port);
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}

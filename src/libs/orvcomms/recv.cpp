// Receiving one message: a framed message or plain text, told apart by the
// first bytes, with the size limits of both.
#include "comms_internal.h"

#include "orvlog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace
{

constexpr char frame_start[5] = {'O', 'R', 'V', 'D', static_cast<char>(ORV_FRAME_VERSION)};
constexpr std::string_view xml_open = "<req>";
constexpr std::string_view xml_close = "</req>";
// "</req>" must appear within the last bytes of an XML request.
constexpr size_t xml_close_window = 10;
// A message that leaves the static area starts in a heap buffer of this size.
constexpr size_t dynamic_initial = 16384;

enum class phase
{
	start,
	header,
	plain,
	body,
	until_close,
	xml,
};

enum class step
{
	more,
	done,
	fail,
};

// A size-limit refusal goes to the error text and to the log.
void refuse(const char* fmt, ...) ORV_PRINTF(1, 2);
void refuse(const char* fmt, ...)
{
	char message[ORV_NET_ERROR_SIZE];
	va_list args;

	va_start(args, fmt);
	orv_vformat_bounded(message, sizeof(message), fmt, args);
	va_end(args);

	orv_log(LOG_LEVEL_WARNING, "%s", message);
	net_error_set("%s", message);
}

class receiver
{
public:
	// A size limit of 0 keeps the framing's limits; any other lowers both.
	receiver(orv_connection& s, uint64_t size_limit)
		: s_(s),
		  expected_(0 == size_limit ? ORV_MAX_PLAIN_TEXT : std::min(size_limit, ORV_MAX_PLAIN_TEXT)),
		  max_framed_(0 == size_limit ? ORV_MAX_FRAMED_BODY : std::min(size_limit, ORV_MAX_FRAMED_BODY))
	{
	}

	long long run(int flags, net_reader read, void* context)
	{
		for (;;)
		{
			size_t room = room_for_read();
			char* dst = base() + bytes_;

			if (0 == room)
			{
				ORV_THIS_SHOULD_NEVER_HAPPEN;
				return fail();
			}

			long long n = read(s_, dst, room, context);

			if (0 > n)
				return fail();

			if (0 == n)
				break;

			bytes_ += static_cast<size_t>(n);
			last_read_full_ = static_cast<size_t>(n) == room;

			if (bytes_ >= expected_)
				break;

			step st = advance(flags);

			if (step::fail == st)
				return fail();

			if (step::done == st)
				break;
		}

		return finish();
	}

private:
	char* base() { return dynamic_ ? s_.dynamic_buffer.get() : s_.static_area; }

	// Free space for the next read; one byte of the heap buffer is kept for
	// the terminating NUL. The heap buffer grows by doubling, but never far
	// beyond what the message may hold.
	size_t room_for_read()
	{
		if (!dynamic_)
			return ORV_STATIC_AREA_SIZE - bytes_;

		size_t room = s_.dynamic_capacity - 1 - bytes_;

		if (0 == room)
		{
			size_t limit = static_cast<size_t>(expected_) + ORV_STATIC_AREA_SIZE + 1;
			size_t capacity = std::max(std::min(s_.dynamic_capacity * 2, limit), s_.dynamic_capacity + 1);

			net_buffer_reserve(s_, capacity);
			room = s_.dynamic_capacity - 1 - bytes_;
		}

		return room;
	}

	void move_to_heap(size_t offset)
	{
		size_t len = bytes_ - offset;
		char* p = net_buffer_reserve(s_, std::max(dynamic_initial, len + 1));

		std::memcpy(p, s_.static_area + offset, len);
		bytes_ = len;
		dynamic_ = true;
	}

	bool begins_with(std::string_view prefix)
	{
		size_t n = std::min(bytes_, prefix.size());

		return 0 == std::memcmp(base(), prefix.data(), n);
	}

	step take_header()
	{
		if (ORV_FRAME_HEADER_SIZE > bytes_)
			return step::more;

		const auto* p = reinterpret_cast<const unsigned char*>(s_.static_area);
		uint64_t length = 0;

		for (int i = 7; i >= 0; i--)
			length = (length << 8) | p[5 + i];

		// Refused from the header alone: none of the body is read.
		if (max_framed_ < length)
		{
			refuse("Message size %" PRIu64 " from %s exceeds the maximum size %" PRIu64
					" bytes. Message ignored.", length, orv_net_peer_text(s_), max_framed_);
			return step::fail;
		}

		expected_ = length;
		header_length_ = ORV_FRAME_HEADER_SIZE;

		if (ORV_STATIC_AREA_SIZE > length)
		{
			bytes_ -= ORV_FRAME_HEADER_SIZE;
			std::memmove(s_.static_area, s_.static_area + ORV_FRAME_HEADER_SIZE, bytes_);
		}
		else
			move_to_heap(ORV_FRAME_HEADER_SIZE);

		phase_ = phase::body;

		return bytes_ >= expected_ ? step::done : step::more;
	}

	bool xml_complete()
	{
		size_t window = std::min(bytes_, xml_close_window);

		return std::string_view::npos != std::string_view(base() + bytes_ - window, window).find(xml_close);
	}

	step advance(int flags)
	{
		for (;;)
		{
			switch (phase_)
			{
				case phase::start:
					if (!begins_with({frame_start, sizeof(frame_start)}))
						phase_ = phase::plain;
					else if (sizeof(frame_start) > bytes_)
						return step::more;
					else
						phase_ = phase::header;
					continue;
				case phase::header:
					return take_header();
				case phase::body:
					return step::more;
				case phase::plain:
				case phase::until_close:
				case phase::xml:
					// A complete XML request ends here even when its last
					// read happened to fill the buffer.
					if (phase::plain == phase_ && 0 == (flags & ORV_NET_RECV_UNTIL_CLOSE) &&
							xml_open.size() <= bytes_ && begins_with(xml_open))
					{
						phase_ = phase::xml;
					}

					if (phase::xml == phase_ && xml_complete())
						return step::done;

					if (!dynamic_ && ORV_STATIC_AREA_SIZE == bytes_)
					{
						move_to_heap(0);
						return step::more;
					}

					if (dynamic_ && last_read_full_)
						return step::more;

					if (phase::plain != phase_)
						return step::more;

					if (0 != (flags & ORV_NET_RECV_UNTIL_CLOSE))
					{
						phase_ = phase::until_close;
						return step::more;
					}

					// Only what could still become "<req>" is worth waiting for.
					return begins_with(xml_open) ? step::more : step::done;
			}
		}
	}

	long long finish()
	{
		if (phase::body == phase_)
		{
			if (bytes_ < expected_)
			{
				refuse("Message from %s is shorter than expected %" PRIu64 " bytes. Message ignored.",
						orv_net_peer_text(s_), expected_);
				return fail();
			}

			if (bytes_ > expected_)
			{
				refuse("Message from %s is longer than expected %" PRIu64 " bytes. Message ignored.",
						orv_net_peer_text(s_), expected_);
				return fail();
			}
		}
		else if (bytes_ >= expected_)
		{
			refuse("Message from %s is longer than %" PRIu64 " bytes allowed for plain text. Message ignored.",
					orv_net_peer_text(s_), expected_);
			return fail();
		}

		// The terminating NUL needs room after the data.
		if (!dynamic_ && ORV_STATIC_AREA_SIZE == bytes_)
			move_to_heap(0);

		base()[bytes_] = '\0';
		s_.data = base();
		s_.buffer_kind = dynamic_ ? ORV_BUFFER_DYNAMIC : ORV_BUFFER_STATIC;
		s_.received_length = bytes_;

		return static_cast<long long>(bytes_ + header_length_);
	}

	// A failed receive leaves no partial message.
	long long fail()
	{
		net_buffer_release(s_);
		s_.received_length = 0;

		return FAIL;
	}

	orv_connection& s_;
	// Plain text must stay below it; a framed body sets it to its length.
	uint64_t expected_;
	uint64_t max_framed_;
	size_t bytes_ = 0;
	size_t header_length_ = 0;
	bool dynamic_ = false;
	bool last_read_full_ = false;
	phase phase_ = phase::start;
};

}

long long net_receive(orv_connection& s, int flags, net_reader read, void* context, uint64_t size_limit)
{
	net_buffer_release(s);
	s.received_length = 0;
	s.line_start = 0;
	s.line_end = 0;
	s.line_eof = false;

	return receiver(s, size_limit).run(flags, read, context);
}

long long orv_net_recv_limited(orv_connection& s, int flags, int time_limit, uint64_t size_limit)
{
	if (0 != time_limit)
		orv_net_set_timeout(s, time_limit);

	return net_receive(s, flags,
			[](orv_connection& c, char* buffer, size_t size, void*) { return net_read(c, buffer, size); }, nullptr,
			size_limit);
}

long long orv_net_recv(orv_connection& s, int flags, int time_limit)
{
	return orv_net_recv_limited(s, flags, time_limit, 0);
}

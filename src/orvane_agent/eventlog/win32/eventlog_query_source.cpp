// The event query interface: one query per check over the events newer than
// the position, each rendered into plain values and formatted by its
// provider's metadata.
#include <cinttypes>
#include <vector>

#include "eventlog.h"
#include "eventlog_sources.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "wevtapi.h"

namespace
{
// The values rendered for each event, in this order.
const wchar_t* const value_paths[] = {
	L"/Event/System/Provider/@Name",
	L"/Event/System/Provider/@EventSourceName",
	L"/Event/System/EventRecordID",
	L"/Event/System/EventID",
	L"/Event/System/Level",
	L"/Event/System/Keywords",
	L"/Event/System/TimeCreated/@SystemTime",
	L"/Event/EventData/Data",
};

// Indexes into the rendered values, so the order must match value_paths entry by entry.
// value_count has to stay last: it is the number of paths given to the render context and the
// minimum that render() accepts.
enum value_index
{
	provider_name,
	event_source_name,
	record_id,
	event_id,
	level,
	keywords,
	time_created,
	event_data,
	value_count
};

// Eight values of 16 bytes take 128 bytes, which leaves 128 for the strings they point to before
// render() has to grow the buffer.
constexpr DWORD render_buffer_size = 256;

// Must be called right after the failing function, before another call can replace the thread's
// last error.
std::string last_error_text()
{
	const DWORD code = GetLastError();

	// Some implementations fail without saying why.
	return ERROR_SUCCESS == code ? "no reason given by the system" : orv_system_error_text(code);
}

// A value absent from the event is rendered with another type and gives an empty string here.
std::string variant_string(const EVT_VARIANT& v)
{
	if (EvtVarTypeString != v.Type || nullptr == v.StringVal)
		return {};

	return orv_wide_to_utf8(v.StringVal);
}

// Reads the union member that fits the type, since the others would pick up unrelated bytes. Any
// other type, such as an absent value, counts as 0; for the level that means "log always".
uint64_t variant_unsigned(const EVT_VARIANT& v)
{
	switch (v.Type)
	{
		case EvtVarTypeByte:
			return v.ByteVal;
		case EvtVarTypeUInt16:
			return v.UInt16Val;
		case EvtVarTypeUInt32:
			return v.UInt32Val;
		case EvtVarTypeUInt64:
		case EvtVarTypeHexInt64:
		case EvtVarTypeFileTime:
			return v.UInt64Val;
		default:
			return 0;
	}
}

// Walks a channel in three steps: open() finds the range and creates the render context,
// query_after() starts the query, and next() takes one event at a time, rendering its values and
// then its message. The context from open() serves all later events, so next() depends on both
// earlier calls.
class query_source final : public eventlog_source
{
public:
	eventlog_api api() const override { return eventlog_api::query; }

	int open(const std::string& name, eventlog_bounds& bounds, std::string& error) override;

	int read(uint64_t, eventlog_record&, std::string& error) override
	{
		error = "Records are not read by number with the event query interface.";
		return FAIL;
	}

	int query_after(uint64_t lastlogsize, std::string& error) override;
	int next(eventlog_record& record, bool& found, std::string& error) override;

	// Also run at the start of open() and by the destructor, so a source can be opened again
	// without keeping old handles.
	void close() override
	{
		query_.reset();
		context_.reset();
		log_.reset();
	}

	const char* library() const override { return WEVTAPI_LIBRARY; }

	~query_source() override { close(); }

private:
	// Renders the values of an event; false with the reason logged.
	bool render(EVT_HANDLE event, std::vector<char>& buffer, std::string& error);
	std::optional<std::string> expand_message(EVT_HANDLE event, const std::string& provider);

	std::wstring name_;
	// Id of the last event taken; it serves only to name the likely event in the warning of
	// next().
	uint64_t position_ = 0;
	evt_handle log_, context_, query_;
};

int query_source::open(const std::string& name, eventlog_bounds& bounds, std::string& error)
{
	const wevtapi_functions& f = wevtapi();

	// Without the library's functions nothing below can be called. The error is the bare function
	// name, and query_reader passes this result on without wrapping it.
	if (!f.missing.empty())
	{
		error = f.missing;
		return EVENTLOG_NOT_BOUND;
	}

	close();
	name_ = orv_utf8_to_wide(name);

	log_.reset(f.EvtOpenLog(nullptr, name_.c_str(), EvtOpenChannelPath));
	if (!log_)
	{
		error = last_error_text();
		orv_log(LOG_LEVEL_ERR, "cannot open eventlog '%s':%s", name.c_str(), error.c_str());
		return FAIL;
	}

	EVT_VARIANT info;
	DWORD used = 0;

	if (TRUE != f.EvtGetLogInfo(log_.get(), EvtLogNumberOfLogRecords, sizeof(info), &info, &used))
	{
		error = last_error_text();
		orv_log(LOG_LEVEL_ERR, "EvtGetLogInfo failed:%s", error.c_str());
		return FAIL;
	}

	// Together with the first id this gives the reader its range: first id 100 and count 50 make
	// 150, one past the newest.
	bounds.count = info.UInt64Val;

	// The first event of the whole channel tells where the numbering starts.
	// The query comes before the render context: a system that cannot query
	// fails here, before anything else is set up.
	evt_handle first(f.EvtQuery(nullptr, name_.c_str(), nullptr, EvtQueryChannelPath));

	if (!first)
	{
		// Saved at once, because the code is needed twice and the calls in between could change
		// it.
		const DWORD code = GetLastError();

		error = orv_system_error_text(code);
		orv_log(LOG_LEVEL_ERR, ERROR_EVT_CHANNEL_NOT_FOUND == code ? "EvtQuery channel missed:%s" :
				"EvtQuery failed:%s", error.c_str());
		return FAIL;
	}

	context_.reset(f.EvtCreateRenderContext(value_count, const_cast<LPCWSTR*>(value_paths), EvtRenderContextValues));
	if (!context_)
	{
		error = last_error_text();
		orv_log(LOG_LEVEL_ERR, "EvtCreateRenderContext failed:%s", error.c_str());
		return FAIL;
	}

	EVT_HANDLE raw = nullptr;
	DWORD returned = 0;

	// No first event is not an error: first_id stays unset, which query_reader takes as an empty
	// log, setting the position to 0.
	if (TRUE != f.EvtNext(first.get(), 1, &raw, INFINITE, 0, &returned) || 0 == returned)
	{
		orv_log(LOG_LEVEL_DEBUG, "first EvtNext failed:%s", last_error_text().c_str());
		return SUCCEED;
	}

	evt_handle event(raw);
	std::vector<char> buffer;

	if (!render(event.get(), buffer, error))
		return FAIL;

	// The buffer begins with the array of values, in the order of value_paths.
	bounds.first_id = variant_unsigned(reinterpret_cast<const EVT_VARIANT*>(buffer.data())[record_id]);

	return SUCCEED;
}

int query_source::query_after(uint64_t lastlogsize, std::string& error)
{
	// The comparison is strict, so the event at the position is not returned again: with 41 the
	// walk begins at 42 or the next id that exists.
	const std::wstring query = orv_utf8_to_wide(orv_format("Event/System[EventRecordID>%" PRIu64 "]", lastlogsize));

	position_ = lastlogsize;
	query_.reset(wevtapi().EvtQuery(nullptr, name_.c_str(), query.c_str(), EvtQueryChannelPath));

	if (!query_)
	{
		error = last_error_text();
		orv_log(LOG_LEVEL_WARNING, "EvtQuery failed:%s", error.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// Fills buffer with the values of one event. String values point into that same buffer, so it must
// stay alive and unchanged while they are read.
bool query_source::render(EVT_HANDLE event, std::vector<char>& buffer, std::string& error)
{
	const wevtapi_functions& f = wevtapi();
	DWORD used = 0, count = 0;

	buffer.assign(render_buffer_size, 0);

	BOOL ok = f.EvtRender(context_.get(), event, EvtRenderEventValues, static_cast<DWORD>(buffer.size()),
			buffer.data(), &used, &count);

	// Grown once to the size asked for.
	if (TRUE != ok && ERROR_INSUFFICIENT_BUFFER == GetLastError())
	{
		buffer.assign(used, 0);
		ok = f.EvtRender(context_.get(), event, EvtRenderEventValues, static_cast<DWORD>(buffer.size()),
				buffer.data(), &used, &count);
	}

	if (TRUE != ok)
	{
		error = last_error_text();
		orv_log(LOG_LEVEL_WARNING, "EvtRender failed: %s", error.c_str());
		return false;
	}

	// Callers index the values up to event_data without checking, so a short result has to be
	// refused here.
	if (value_count > count)
	{
		error = "EvtRender returned too few values";
		orv_log(LOG_LEVEL_WARNING, "EvtRender failed: %s", error.c_str());
		return false;
	}

	return true;
}

// Returns nullopt when the provider's metadata cannot be opened or the text cannot be formatted;
// next() still delivers the event, only without a message.
std::optional<std::string> query_source::expand_message(EVT_HANDLE event, const std::string& provider)
{
	const wevtapi_functions& f = wevtapi();
	evt_handle metadata(f.EvtOpenPublisherMetadata(nullptr, orv_utf8_to_wide(provider).c_str(), nullptr, 0, 0));

	if (!metadata)
	{
		orv_log(LOG_LEVEL_DEBUG, "provider '%s' could not be opened: %s", provider.c_str(), last_error_text().c_str());
		return std::nullopt;
	}

	DWORD used = 0;
	std::vector<wchar_t> text;

	// The first call only asks for the size; the text has no fixed limit.
	if (TRUE != f.EvtFormatMessage(metadata.get(), event, 0, 0, nullptr, EvtFormatMessageEvent, 0, nullptr, &used))
	{
		// Being told that the buffer is too small is the expected answer, with the size in used.
		// Any other error, or a size of 0, means there is no text to fetch.
		if (ERROR_INSUFFICIENT_BUFFER != GetLastError() || 0 == used)
		{
			orv_log(LOG_LEVEL_DEBUG, "%s() cannot format message: %s", "expand_message6", last_error_text().c_str());
			return std::nullopt;
		}

		text.assign(used, L'\0');

		if (TRUE != f.EvtFormatMessage(metadata.get(), event, 0, 0, nullptr, EvtFormatMessageEvent,
				static_cast<DWORD>(text.size()), text.data(), &used))
		{
			const DWORD code = GetLastError();

			// Unresolved inserts still leave a usable text.
			if (ERROR_EVT_UNRESOLVED_VALUE_INSERT != code && ERROR_EVT_UNRESOLVED_PARAMETER_INSERT != code &&
					ERROR_EVT_MAX_INSERTS_REACHED != code)
			{
				orv_log(LOG_LEVEL_DEBUG, "%s() cannot format message: %s", "expand_message6",
						orv_system_error_text(code));
				return std::nullopt;
			}
		}
	}

	// Guarantees a terminator, and makes data() a valid empty string if the sizing call succeeded
	// without needing a buffer.
	text.push_back(L'\0');
	return orv_wide_to_utf8(text.data());
}

int query_source::next(eventlog_record& r, bool& found, std::string& error)
{
	const wevtapi_functions& f = wevtapi();
	EVT_HANDLE raw = nullptr;
	DWORD returned = 0;

	found = false;

	if (TRUE != f.EvtNext(query_.get(), 1, &raw, INFINITE, 0, &returned) || 0 == returned)
	{
		// The regular end of the walk: success with found still false, unlike a failure, after
		// which query_reader tries again.
		if (ERROR_NO_MORE_ITEMS == GetLastError())
			return SUCCEED;

		error = last_error_text();
		orv_log(LOG_LEVEL_WARNING, "EvtNext failed: %s, EventRecordID:%" PRIu64, error.c_str(), position_ + 1);
		return FAIL;
	}

	evt_handle event(raw);
	std::vector<char> buffer;

	// Counted before rendering, so an event that fails to render is still consumed: from 41 the
	// position becomes 42, and a failure of the following EvtNext is logged as 43.
	position_++;

	if (!render(event.get(), buffer, error))
		return FAIL;

	const EVT_VARIANT* v = reinterpret_cast<const EVT_VARIANT*>(buffer.data());

	// The caller's record is reused, so strings and message of the previous event must be cleared
	// before the new ones are added.
	r = eventlog_record{};

	r.source = variant_string(v[provider_name]);
	r.record_number = variant_unsigned(v[record_id]);
	r.event_id = static_cast<uint32_t>(variant_unsigned(v[event_id]));
	r.level = static_cast<unsigned>(variant_unsigned(v[level]));
	// Other keyword bits are dropped; query_severity() tests just these two.
	r.keywords = variant_unsigned(v[keywords]) & (EVENTLOG_KEYWORD_AUDIT_FAILURE | EVENTLOG_KEYWORD_AUDIT_SUCCESS);
	r.timestamp = eventlog_filetime_to_unix(variant_unsigned(v[time_created]));
	// Ids can have gaps, so the counted position is replaced by the real one.
	position_ = r.record_number;

	const EVT_VARIANT& data = v[event_data];

	// The array flag is a separate bit on top of the base type: a string is 1 and a list of
	// strings 129, and the mask reduces both to 1.
	if (EvtVarTypeString == (data.Type & EVT_VARIANT_TYPE_MASK))
	{
		if (0 != (data.Type & EVT_VARIANT_TYPE_ARRAY))
		{
			r.data = eventlog_data::array;
			// A null entry becomes an empty string, so the following strings keep their places.
			for (DWORD i = 0; i < data.Count; i++)
				r.strings.push_back(nullptr == data.StringArr[i] ? "" : orv_wide_to_utf8(data.StringArr[i]));
		}
		else
		{
			r.data = eventlog_data::single;
			r.strings.push_back(variant_string(data));
		}
	}

	// Needs the event handle still open and r.source already filled, since the provider name
	// selects the metadata.
	r.message = expand_message(event.get(), r.source);
	found = true;

	return SUCCEED;
}
}  // namespace

// Nothing is opened yet; whether the library's functions could be bound shows only when open() is
// called.
std::unique_ptr<eventlog_source> eventlog_query_source()
{
	return std::make_unique<query_source>();
}

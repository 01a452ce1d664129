// The classic event log functions: records read by number, messages
// formatted from the message files that the registry names for the source.
#include <windows.h>

#include <vector>

#include "eventlog.h"
#include "eventlog_sources.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orv_unique_module.h"

namespace
{
// Ends in a backslash because the log name, and for messages also the source name, is appended
// directly.
constexpr const wchar_t* eventlog_key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\";
constexpr DWORD initial_read_size = 512;

struct reg_key
{
	HKEY h = nullptr;
	~reg_key()
	{
		if (nullptr != h)
			RegCloseKey(h);
	}
};

using loaded_module = orv_unique_module;

// Holds text that FormatMessageW allocates itself, which has to be released with LocalFree.
struct local_text
{
	wchar_t* p = nullptr;
	~local_text()
	{
		if (nullptr != p)
			LocalFree(p);
	}
};

// Gives an empty string on failure, which load_message_files() passes over without logging.
std::wstring expand_environment(const std::wstring& text)
{
	const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);

	if (0 == size)
		return {};

	std::wstring out(size, L'\0');

	if (0 == ExpandEnvironmentStringsW(text.c_str(), out.data(), size))
		return {};

	// The size returned by Windows counts the closing NUL, which must not stay inside the string:
	// a size of 20 means 19 characters.
	out.resize(size - 1);
	return out;
}

// The message files of a registry value (a list separated by ';'), loaded
// as data only: their code never runs, and only full paths are used.
std::vector<loaded_module> load_message_files(HKEY key, const wchar_t* value)
{
	std::vector<loaded_module> modules;
	DWORD type = 0, size = 0;

	// RegQueryValueExW returns its error code and the size in bytes; a REG_SZ may lack its NUL, so one more
	// character is kept zero.
	if (ERROR_SUCCESS != RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) || 0 == size ||
			(REG_SZ != type && REG_EXPAND_SZ != type))
	{
		return modules;
	}

	// Registry strings need not end in a NUL, so one extra element guarantees it: 10 bytes give 5
	// characters plus 1. The list is then cut at its first NUL.
	std::wstring list(size / sizeof(wchar_t) + 1, L'\0');

	if (ERROR_SUCCESS != RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(list.data()), &size))
		return modules;

	list.resize(wcsnlen(list.c_str(), list.size()));

	// For "a;b" the pieces start at 0 and 2, and the next start, 4, lies past the size of 3 and
	// ends the loop. Empty pieces, as after a trailing separator, are skipped.
	for (size_t start = 0; start <= list.size();)
	{
		size_t end = list.find(L';', start);

		if (std::wstring::npos == end)
			end = list.size();

		const std::wstring path = expand_environment(list.substr(start, end - start));

		if (eventlog_is_full_path(orv_wide_to_utf8(path)))
		{
			HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);

			if (nullptr != h)
				modules.emplace_back(h);
		}
		else if (!path.empty())
		{
			orv_log(LOG_LEVEL_DEBUG, "message file '%s' is not a full path: not used",
					orv_wide_to_utf8(path).c_str());
		}

		start = end + 1;
	}

	return modules;
}

// Formats one message from one module, or gives nullopt when that module cannot supply it, so that
// callers can try the next. With FORMAT_MESSAGE_ARGUMENT_ARRAY, args must hold an element for each
// insert the text refers to.
std::optional<std::string> format_from(HMODULE module, DWORD id, DWORD flags, const DWORD_PTR* args)
{
	local_text text;

	// With ALLOCATE_BUFFER the buffer parameter takes the address of a pointer, hence the cast of
	// &text.p. The width mask drops the ordinary line breaks of the message text.
	if (0 == FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
			FORMAT_MESSAGE_MAX_WIDTH_MASK | flags, module, id, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
			reinterpret_cast<LPWSTR>(&text.p), 0, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args))))
	{
		return std::nullopt;
	}

	std::string utf8 = orv_wide_to_utf8(text.p);

	orv_strip_right(utf8, "\r\n ");
	return utf8;
}

// Reads through a handle from OpenEventLogW. A record is located by number, copied into buffer_,
// turned into UTF-8 fields, and its message is built from the files registered for its source.
// open() must succeed before read(), which uses both the handle and the log name.
class classic_source final : public eventlog_source
{
public:
	~classic_source() override { close(); }

	eventlog_api api() const override { return eventlog_api::classic; }

	int open(const std::string& name, eventlog_bounds& bounds, std::string& error) override
	{
		close();
		name_ = orv_utf8_to_wide(name);

		reg_key key;
		const std::wstring path = std::wstring(eventlog_key) + name_;

		// OpenEventLogW falls back to the Application log when it does not know the name, so an
		// unregistered name has to be refused here, or records of the wrong log would be returned.
		if (ERROR_SUCCESS != RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key.h))
		{
			orv_log(LOG_LEVEL_ERR, "Can't open Registry Key '%s'", orv_wide_to_utf8(path).c_str());
			error = "the log is not registered";
			return FAIL;
		}

		DWORD count = 0, oldest = 0;

		// The order matters: both range calls need the handle. If one of them fails, the handle
		// stays in log_ until close().
		if (nullptr == (log_ = OpenEventLogW(nullptr, name_.c_str())) ||
				TRUE != GetNumberOfEventLogRecords(log_, &count) || TRUE != GetOldestEventLogRecord(log_, &oldest))
		{
			error = orv_system_error_text(GetLastError());
			return FAIL;
		}

		bounds.count = count;
		bounds.oldest = oldest;
		return SUCCEED;
	}

	int read(uint64_t number, eventlog_record& record, std::string& error) override;

	int query_after(uint64_t, std::string& error) override
	{
		error = "The classic event log functions read records by number.";
		return FAIL;
	}

	int next(eventlog_record&, bool&, std::string& error) override
	{
		error = "The classic event log functions read records by number.";
		return FAIL;
	}

	void close() override
	{
		if (nullptr != log_)
		{
			CloseEventLog(log_);
			log_ = nullptr;
		}
	}

private:
	std::optional<std::string> format_message(const std::string& source, DWORD id,
			const std::vector<std::string>& strings);

	// Kept after open() because format_message() builds the registry path of the source from it.
	std::wstring name_;
	HANDLE log_ = nullptr;
	// Reused between records and only ever grown, so a large record costs a second read only the
	// first time.
	std::vector<BYTE> buffer_ = std::vector<BYTE>(initial_read_size);
};

int classic_source::read(uint64_t number, eventlog_record& record, std::string& error)
{
	DWORD read = 0, needed = 0;

	for (;;)
	{
		if (TRUE == ReadEventLogW(log_, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, static_cast<DWORD>(number),
				buffer_.data(), static_cast<DWORD>(buffer_.size()), &read, &needed))
		{
			break;
		}

		const DWORD code = GetLastError();

		// A retry makes sense only if the system asks for more than the buffer has. A record
		// needing 1300 bytes fails with 512, then succeeds after the resize; without the size
		// check a repeated error could loop forever.
		if (ERROR_INSUFFICIENT_BUFFER != code || needed <= buffer_.size())
		{
			error = orv_system_error_text(code);
			return FAIL;
		}

		buffer_.resize(needed);
	}

	const EVENTLOGRECORD* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer_.data());
	const BYTE* end = buffer_.data() + std::min<size_t>(read, buffer_.size());
	// The source name follows the fixed part of the record directly.
	const wchar_t* source = reinterpret_cast<const wchar_t*>(r + 1);

	record = eventlog_record{};
	record.record_number = r->RecordNumber;
	record.source = orv_wide_to_utf8(source);
	record.level = r->EventType;
	record.timestamp = r->TimeGenerated;
	// The high bits hold severity and facility: 0xC0001B58 becomes 7000. The message lookup below
	// still needs the full value, since message files are keyed by it.
	record.event_id = r->EventID & 0xffff;

	// The strings follow one another, each ending in a NUL.
	const wchar_t* s = reinterpret_cast<const wchar_t*>(buffer_.data() + r->StringOffset);

	for (WORD i = 0; i < r->NumStrings && reinterpret_cast<const BYTE*>(s) < end; i++)
	{
		const size_t length = wcsnlen(s, static_cast<size_t>(end - reinterpret_cast<const BYTE*>(s)) / sizeof(wchar_t));

		record.strings.push_back(orv_wide_to_utf8(std::wstring_view(s, length)));
		// Steps over the NUL as well. An empty string is kept as an element, so later strings keep
		// their insert numbers.
		s += length + 1;
	}

	record.message = format_message(record.source, r->EventID, record.strings);

	return SUCCEED;
}

std::optional<std::string> classic_source::format_message(const std::string& source, DWORD id,
		const std::vector<std::string>& strings)
{
	reg_key key;
	const std::wstring path = std::wstring(eventlog_key) + name_ + L"\\" + orv_utf8_to_wide(source);

	if (ERROR_SUCCESS != RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key.h))
		return std::nullopt;

	const std::vector<loaded_module> messages = load_message_files(key.h, L"EventMessageFile");

	if (messages.empty())
		return std::nullopt;

	// %1 ... %100: the record's strings, then placeholders that stay as
	// written.
	std::vector<std::wstring> wide;
	std::vector<DWORD_PTR> args;

	for (const std::string& a : classic_insert_arguments(strings))
		wide.push_back(orv_utf8_to_wide(a));
	for (const std::wstring& w : wide)
		args.push_back(reinterpret_cast<DWORD_PTR>(w.c_str()));

	std::optional<std::string> text;

	for (const loaded_module& m : messages)
	{
		if ((text = format_from(m.get(), id, FORMAT_MESSAGE_ARGUMENT_ARRAY, args.data())).has_value())
			break;
	}

	if (!text.has_value())
		return std::nullopt;

	const std::vector<loaded_module> parameters = load_message_files(key.h, L"ParameterMessageFile");

	if (parameters.empty())
		return text;

	return expand_parameter_inserts(*text, [&](uint32_t number) -> std::optional<std::string> {
		for (const loaded_module& m : parameters)
		{
			if (std::optional<std::string> p = format_from(m.get(), number, FORMAT_MESSAGE_IGNORE_INSERTS, nullptr))
				return p;
		}
		return std::nullopt;
	});
}
}  // namespace

std::unique_ptr<eventlog_source> eventlog_classic_source()
{
	return std::make_unique<classic_source>();
}

// Windows error texts from the system's and modules' message tables.
#include "orv_report.h"

#include "error_text_platform.h"
#include "orvcommon.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace
{
constexpr size_t error_text_size = 1024;

struct local_free
{
	void operator()(wchar_t* text) const { LocalFree(text); }
};

// The message text of code from the system (module nullptr) or a module, in
// UTF-8 without trailing CR, LF and blanks; false when there is none, and
// lookup_error then tells why. FormatMessageW gives 0 on failure with the
// last error set; it is read at once, before the buffer is freed, since no
// call leaves the last error as it was unless it says so.
bool message_text(HMODULE module, unsigned long code, std::string& text, unsigned long& lookup_error)
{
	DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
			(nullptr == module ? FORMAT_MESSAGE_FROM_SYSTEM : FORMAT_MESSAGE_FROM_HMODULE);
	wchar_t* raw = nullptr;
	DWORD length = FormatMessageW(flags, module, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
			reinterpret_cast<LPWSTR>(&raw), 0, nullptr);

	lookup_error = 0 == length ? GetLastError() : ERROR_SUCCESS;

	// The buffer that the call allocated is the caller's, freed with LocalFree.
	std::unique_ptr<wchar_t, local_free> owned(raw);

	if (0 == length)
		return false;

	while (0 < length && (L'\r' == raw[length - 1] || L'\n' == raw[length - 1] || L' ' == raw[length - 1]))
		length--;

	text = orv_wide_to_utf8(std::wstring_view(raw, length));

	return true;
}
}  // namespace

std::string orv_c_error_text(int err)
{
	char buffer[256];

	if (0 != strerror_s(buffer, sizeof(buffer), err))
		return "unknown error";

	return buffer;
}

const char* orv_system_error_text(unsigned long code)
{
	thread_local char buffer[error_text_size];
	std::string text;
	unsigned long lookup_error = ERROR_SUCCESS;

	if (message_text(nullptr, code, text, lookup_error))
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] %s", code, text.c_str());
	}
	else
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] unable to find message text [0x%08lX]", code,
				lookup_error);
	}

	return buffer;
}

const char* orv_module_error_text(unsigned long code, const char* module)
{
	thread_local char buffer[error_text_size];
	const std::wstring name = orv_utf8_to_wide(module);
	// GetModuleHandleW gives NULL, with the last error set, for a module that
	// is not loaded.
	HMODULE handle = GetModuleHandleW(name.c_str());
	unsigned long lookup_error = nullptr == handle ? GetLastError() : ERROR_SUCCESS;
	std::string text;

	if (nullptr != handle && message_text(handle, code, text, lookup_error))
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] %s", code, text.c_str());
	}
	else
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] unable to find message text: %s", code,
				orv_system_error_text(lookup_error));
	}

	return buffer;
}

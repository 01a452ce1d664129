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
// UTF-8 without trailing CR, LF and blanks; false when there is none
// (GetLastError() then tells why).
bool message_text(HMODULE module, unsigned long code, std::string& text)
{
	DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
			(nullptr == module ? FORMAT_MESSAGE_FROM_SYSTEM : FORMAT_MESSAGE_FROM_HMODULE);
	wchar_t* raw = nullptr;
	DWORD length = FormatMessageW(flags, module, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
			reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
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

	if (message_text(nullptr, code, text))
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] %s", code, text.c_str());
	}
	else
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] unable to find message text [0x%08lX]", code,
				GetLastError());
	}

	return buffer;
}

const char* orv_module_error_text(unsigned long code, const char* module)
{
	thread_local char buffer[error_text_size];
	HMODULE handle = GetModuleHandleW(orv_utf8_to_wide(module).c_str());
	std::string text;

	if (nullptr != handle && message_text(handle, code, text))
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] %s", code, text.c_str());
	}
	else
	{
		orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] unable to find message text: %s", code,
				orv_system_error_text(GetLastError()));
	}

	return buffer;
}

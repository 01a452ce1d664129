// Native error texts: system error codes are errno values.
#include "orv_report.h"

#include "error_text_platform.h"
#include "orvcommon.h"

#include <cerrno>
#include <string.h>

namespace
{
constexpr size_t error_text_size = 1024;
}  // namespace

std::string orv_c_error_text(int err)
{
	char buffer[256];

	// The GNU strerror_r(), which may return a static text instead of
	// filling the buffer.
	return strerror_r(err, buffer, sizeof(buffer));
}

const char* orv_system_error_text(unsigned long code)
{
	thread_local char buffer[error_text_size];

	orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] %s", code,
			orv_c_error_text(static_cast<int>(code)).c_str());

	return buffer;
}

const char* orv_module_error_text(unsigned long code, const char* module)
{
	thread_local char buffer[error_text_size];

	// No module carries a message table here: always the not-found form.
	(void)module;
	orv_format_bounded(buffer, sizeof(buffer), "[0x%08lX] unable to find message text: %s", code,
			orv_system_error_text(ENOSYS));

	return buffer;
}

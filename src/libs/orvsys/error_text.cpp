// Text of a C library error number.
#include "orv_report.h"

#include "error_text_platform.h"
#include "orvcommon.h"

namespace
{
// Size of each per-thread error text buffer.
constexpr size_t error_text_size = 1024;
}  // namespace

const char* orv_errno_text(int err)
{
	thread_local char buffer[error_text_size];

	orv_format_bounded(buffer, sizeof(buffer), "[%d] %s", err, orv_c_error_text(err).c_str());

	return buffer;
}

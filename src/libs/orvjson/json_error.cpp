// The per-thread error text of the library.
#include <cstdarg>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
thread_local char error_text[ORV_JSON_ERROR_SIZE];

// Appends src to the error text at used, as far as it fits with the NUL.
void append(size_t& used, const char* src)
{
	while (used < ORV_JSON_ERROR_SIZE - 1 && '\0' != *src)
		error_text[used++] = *src++;
	error_text[used] = '\0';
}
}  // namespace

void json_set_error(const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	orv_vformat_bounded(error_text, sizeof(error_text), fmt, args);
	va_end(args);
}

void json_set_error_at(const char* message, const char* at)
{
	size_t used = 0;

	// Composed piece by piece so that a long rest of text is never measured
	// as a whole: only what fits in the error text is read.
	append(used, message);
	append(used, " at: '");
	append(used, at);
	append(used, "'");
}

void json_set_error_parts(std::initializer_list<const char*> parts)
{
	size_t used = 0;

	error_text[0] = '\0';
	for (const char* part : parts)
		append(used, part);
}

const char* orv_json_last_error()
{
	return error_text;
}

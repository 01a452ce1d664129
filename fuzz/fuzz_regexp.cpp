// Regular expressions with output templates: the input is a flags byte, then
// pattern, template and text separated by the first two NUL or newline bytes.
// Patterns the engine refuses are skipped. Patterns whose compilation would
// blow up, such as "(a|b+++...+)", are refused by the product itself before
// the engine sees them, so they need no filter here.
#include "orvregexp.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

// Cuts the next part off rest at the first NUL or newline.
std::string take_part(std::string_view& rest)
{
	const size_t end = rest.find_first_of(std::string_view("\0\n", 2));
	std::string part(rest.substr(0, end));

	rest = std::string_view::npos == end ? std::string_view() : rest.substr(end + 1);
	return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (0 == size || size > 4096)
		return 0;

	// A match that gives up at its time limit does so within a second here,
	// so that the four matches of one input stay inside the run's time-out
	// even in this instrumented build.
	static const bool limited = (regexp_set_time_limit(1), true);
	(void)limited;

	const int flags = data[0] & (ORV_REG_EXTENDED | ORV_REG_ICASE | ORV_REG_NEWLINE);
	std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
	const std::string pattern = take_part(rest);
	const std::string output_template = take_part(rest);
	const std::string text(rest);
	std::string error;

	if (SUCCEED != regexp_check(pattern.c_str(), flags, error))
		return 0;

	size_t length = 0;
	const char* found = regexp_find(text.c_str(), pattern.c_str(), flags, &length);

	if (nullptr != found)
		check(found >= text.c_str() && found + length <= text.c_str() + std::strlen(text.c_str()));

	const auto substituted = regexp_substitute(text.c_str(), pattern.c_str(), output_template.c_str(), flags);

	if (substituted.has_value())
		check(nullptr != found);

	if (SUCCEED == regexp_check(pattern.c_str(), ORV_REG_EXTENDED | ORV_REG_NEWLINE, error))
	{
		std::string output;

		(void)regexp_match_with_output(text.c_str(), pattern.c_str(), 1, output_template.c_str(), &output);
		(void)regexp_match_with_output(text.c_str(), pattern.c_str(), 1, nullptr, nullptr);
	}

	return 0;
}

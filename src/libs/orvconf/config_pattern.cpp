// File name patterns of the Include directive.
#include "cfg_internal.h"
#include "orvcommon.h"

namespace {

bool equal_nocase(std::string_view a, std::string_view b)
{
	return a.size() == b.size() && 0 == orv_compare_nocase_n(a, b, a.size());
}

}  // namespace

bool cfg_match_pattern(std::string_view name, std::string_view pattern)
{
	size_t pos = 0;  // next unmatched character of name

	// The pattern is walked in segments: a run of '*' (one wildcard however
	// long), then literal text up to the next '*' or the end.
	while (true)
	{
		const size_t text_start = pattern.find_first_not_of('*');
		const bool wildcard = 0 != text_start && !pattern.empty();

		if (std::string_view::npos == text_start)
			return wildcard || pos == name.size();  // only '*' left matches the rest

		pattern.remove_prefix(text_start);

		const size_t text_end = pattern.find('*');
		const std::string_view segment = pattern.substr(0, text_end);
		const std::string_view rest = name.substr(pos);

		pattern.remove_prefix(segment.size());

		if (!wildcard)
		{
			// Only at the very start: the name must begin with the text.
			if (rest.size() < segment.size() || !equal_nocase(rest.substr(0, segment.size()), segment))
				return false;

			pos += segment.size();
		}
		else if (std::string_view::npos != text_end)
		{
			// Between two wildcards: the first occurrence.
			const size_t found = orv_find_nocase(rest, segment);

			if (std::string_view::npos == found)
				return false;

			pos += found + segment.size();
		}
		else
		{
			// After the last wildcard: the end of the name.
			return rest.size() >= segment.size() && equal_nocase(rest.substr(rest.size() - segment.size()),
					segment);
		}

		if (pattern.empty())
			return pos == name.size();
	}
}

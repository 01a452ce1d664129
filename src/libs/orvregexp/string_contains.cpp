// Plain substring tests of the global regular expression entries.
#include "orvregexp.h"

// Looks for one string, or for at least one element of a delimited list, by handing the elements
// in turn to the single test until one is found.
int string_contains(std::string_view text, std::string_view expression, int case_sensitive)
{
	size_t position;

	switch (case_sensitive)
	{
		case 1:
			position = text.find(expression);
			break;
		case 0:
			position = orv_find_nocase(text, expression);
			break;
		default:
			// an unknown sensitivity finds nothing
			return FAIL;
	}

	return std::string_view::npos != position ? SUCCEED : FAIL;
}

int string_contains_any(std::string_view text, std::string_view expression, int case_sensitive, char delimiter)
{
	// Without this the loop would test one empty element, which find reports at position 0.
	if (expression.empty())
		return FAIL;

	size_t start = 0;

	for (;;)
	{
		size_t end = expression.find(delimiter, start);
		std::string_view element = expression.substr(start, std::string_view::npos == end ? end : end - start);

		if (SUCCEED == string_contains(text, element, case_sensitive))
			return SUCCEED;

		if (std::string_view::npos == end)
			return FAIL;

		// After a trailing delimiter start equals the size, which substr accepts, giving an empty
		// last element.
		start = end + 1;
	}
}

// The check of a parsed key against the thread's global regular expressions.
#include "log_item.h"

#include "orvcommon.h"

int log_key_parse::verify(const global_regexp_list& regexps, std::string& message) const
{
	for (const std::string& pattern : references)
	{
		if (SUCCEED != check_global_regexp_reference(regexps, pattern.c_str(), message))
			return FAIL;
	}

	if (error)
	{
		message = *error;
		return FAIL;
	}

	return SUCCEED;
}

// The global regular expressions: the per-thread list and matching a text
// against a pattern that may name one.
#include "orvregexp.h"

namespace
{

// Evaluates the entries of one name in list order; all must succeed.
int match_global_regexp(const global_regexp_list& list, const char* text, std::string_view name,
		const char* output_template, std::string* output)
{
	// Stays FAIL when no entry has the name, so an unknown name never matches.
	int result = FAIL;
	bool have_output = false;

	for (const global_regexp& entry : list)
	{
		if (entry.name != name)
			continue;

		switch (entry.expression_type)
		{
			case EXPR_SUBSTRING:
				result = string_contains(text, entry.expression, entry.case_sensitive);
				break;
			case EXPR_ANY_SUBSTRING:
				result = string_contains_any(text, entry.expression, entry.case_sensitive,
						entry.exp_delimiter);
				break;
			case EXPR_NO_SUBSTRING:
				// Turns the result round: whatever keeps the expression from being found makes the
				// entry succeed, including a case_sensitive value other than 0 and 1.
				result = SUCCEED == string_contains(text, entry.expression, entry.case_sensitive) ?
						FAIL : SUCCEED;
				break;
			case EXPR_REGEXP_MATCH:
				if (nullptr == output)
				{
					result = regexp_match_with_output(text, entry.expression.c_str(),
							entry.case_sensitive, output_template, nullptr);
				}
				else
				{
					// The entry writes to a string of its own, so *output changes only after a
					// success.
					std::string entry_output;

					result = regexp_match_with_output(text, entry.expression.c_str(),
							entry.case_sensitive, output_template, &entry_output);

					// a later successful entry replaces the output
					if (SUCCEED == result)
					{
						*output = std::move(entry_output);
						have_output = true;
					}
				}
				break;
			case EXPR_REGEXP_NO_MATCH:
				// No template or output is passed, since an entry that succeeds by not matching
				// has no groups to give.
				result = SUCCEED == regexp_match_with_output(text, entry.expression.c_str(),
						entry.case_sensitive, nullptr, nullptr) ? FAIL : SUCCEED;
				break;
			default:
				// the event-log rule types and unknown types never match here
				result = FAIL;
				break;
		}

		// The first failure decides. If the second of three entries fails, the third is not
		// evaluated, and output from the first is cleared below.
		if (SUCCEED != result)
			break;
	}

	// Leaves the output defined in each case: empty on failure, the last output of a matching
	// expression, or the whole text when only other entry types took part.
	if (nullptr != output)
	{
		if (SUCCEED != result)
			output->clear();
		else if (!have_output)
			*output = text;
	}

	return result;
}

}  // namespace

void add_global_regexp(global_regexp_list& list, std::string_view name, std::string_view expression,
		int expression_type, char exp_delimiter, int case_sensitive)
{
	global_regexp entry;

	entry.name = name;
	entry.expression = expression;
	entry.expression_type = expression_type;
	entry.exp_delimiter = exp_delimiter;
	// Only the low byte is kept: 0 and 1 pass unchanged, while -1 becomes 255, with which the
	// substring tests find nothing.
	entry.case_sensitive = static_cast<unsigned char>(case_sensitive);

	list.push_back(std::move(entry));
}

void clear_global_regexps(global_regexp_list& list)
{
	list.clear();
}

bool global_regexp_exists(const global_regexp_list& list, std::string_view name)
{
	for (const global_regexp& entry : list)
	{
		if (entry.name == name)
			return true;
	}

	return false;
}

int check_global_regexp_reference(const global_regexp_list& list, const char* pattern, std::string& error)
{
	// The tests run in this order so that pattern + 1 is reached only for a text starting with
	// '@'. A lone "@" looks up the empty name. On SUCCEED error is left as it was.
	if (nullptr == pattern || '@' != *pattern || global_regexp_exists(list, pattern + 1))
		return SUCCEED;

	error = orv_format("Global regular expression \"%s\" does not exist.", pattern + 1);

	return FAIL;
}

int match_pattern_ex(const global_regexp_list& list, const char* text, const char* pattern, int case_sensitive,
		const char* output_template, std::string* output)
{
	// Has to come before the test for an empty pattern, which copies text into the output and so
	// needs it to be non-null.
	if (nullptr == text)
	{
		if (nullptr != output)
			output->clear();

		return FAIL;
	}

	// Handled here so that an empty pattern gives the whole text whatever the template says.
	if (nullptr == pattern || '\0' == *pattern)
	{
		if (nullptr != output)
			*output = text;

		return SUCCEED;
	}

	if ('@' != *pattern)
		return regexp_match_with_output(text, pattern, case_sensitive, output_template, output);

	// The name starts after the '@'. No check for its existence is needed first, as a name without
	// entries gives FAIL and an empty output.
	return match_global_regexp(list, text, pattern + 1, output_template, output);
}

int match_pattern(const global_regexp_list& list, const char* text, const char* pattern, int case_sensitive)
{
	return match_pattern_ex(list, text, pattern, case_sensitive, nullptr, nullptr);
}

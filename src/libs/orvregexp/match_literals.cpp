// The texts that a match of a pattern needs: what a scan of many lines
// looks for before it matches a line.
#include "orvregexp.h"
#include "regexp_internal.h"

#include <cstring>

namespace
{
// The alternatives of an expression made only of plain characters and '|',
// each at least one character: a text matches exactly when it holds one.
std::optional<match_literals> plain_alternatives(const char* expression)
{
	match_literals literals;
	const char* start = expression;

	for (const char* p = expression;; p++)
	{
		if ('|' == *p || '\0' == *p)
		{
			if (p == start)
				return std::nullopt;

			literals.texts.push_back({std::string(start, p), false});

			if ('\0' == *p)
				break;

			start = p + 1;
		}
		else if (nullptr != std::strchr("\\^$.[]()*+?{}", *p))
			return std::nullopt;
	}

	literals.decisive = true;
	return literals;
}

// The literals of an extended expression. A case-blind match contains the
// literals of the case-sensitive reading up to letter case.
std::optional<match_literals> expression_literals(const char* expression, bool fold_case)
{
	const std::vector<std::string> texts = regexp_required_literals(expression, ORV_REG_EXTENDED | ORV_REG_NEWLINE);

	if (texts.empty())
		return std::nullopt;

	match_literals literals;

	for (const std::string& text : texts)
		literals.texts.push_back({text, fold_case});

	return literals;
}

// The elements of a substring entry, each of which is found only where it
// occurs (an unknown sensitivity never finds anything, so folding is wide
// enough for it). None when an element is empty: it is found everywhere.
std::optional<match_literals> substring_literals(const global_regexp& entry)
{
	const bool fold_case = 1 != entry.case_sensitive;
	match_literals literals;
	std::string_view rest = entry.expression;

	for (;;)
	{
		const size_t end = EXPR_ANY_SUBSTRING == entry.expression_type ? rest.find(entry.exp_delimiter)
				: std::string_view::npos;
		const std::string_view element = rest.substr(0, end);

		if (element.empty())
			return std::nullopt;

		literals.texts.push_back({std::string(element), fold_case});

		if (std::string_view::npos == end)
		{
			// A sensitivity other than these finds nothing.
			literals.decisive = 0 == entry.case_sensitive || 1 == entry.case_sensitive;
			return literals;
		}

		rest.remove_prefix(end + 1);
	}
}
}  // namespace

std::optional<match_literals> match_pattern_literals(const global_regexp_list& list, const char* pattern,
		int case_sensitive, const char* output_template)
{
	if (nullptr == pattern || '\0' == *pattern)
		return std::nullopt;

	if ('@' != *pattern)
	{
		// A template makes an output of its own.
		const bool whole_text = nullptr == output_template || '\0' == *output_template;

		if (0 != case_sensitive && whole_text)
		{
			if (auto literals = plain_alternatives(pattern); literals)
				return literals;
		}

		return expression_literals(pattern, 0 == case_sensitive);
	}

	// Every entry of the name must succeed: the literals of any entry that
	// asks for a text to be there serve. They decide alone when that entry
	// is the name's only one.
	const std::string_view name = pattern + 1;
	std::optional<match_literals> found;
	int entries = 0;

	for (const global_regexp& entry : list)
	{
		if (entry.name != name)
			continue;

		entries++;

		if (found)
			continue;

		switch (entry.expression_type)
		{
			case EXPR_SUBSTRING:
			case EXPR_ANY_SUBSTRING:
				found = substring_literals(entry);
				break;
			case EXPR_REGEXP_MATCH:
				found = expression_literals(entry.expression.c_str(), 0 == entry.case_sensitive);
				break;
			default:
				break;
		}
	}

	if (found && 1 < entries)
		found->decisive = false;

	return found;
}

// Regular-expression search, substitution with an output template, and the
// plain (non-global) match with output.
#include <cstring>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

bool group_took_part(const regexp_group& group)
{
	return 0 <= group.start && group.start <= group.end;
}

void append_group(std::string& out, std::string_view text, const regexp_group& group)
{
	if (!group_took_part(group) || static_cast<size_t>(group.end) > text.size())
		return;

	out.append(text.substr(static_cast<size_t>(group.start), static_cast<size_t>(group.end - group.start)));
}

}  // namespace

std::optional<std::string> regexp_apply_template(std::string_view text, std::string_view output_template,
		const regexp_group* groups)
{
	if (output_template.empty())
		return std::string(text);

	std::string out;
	size_t start = 0;  // first template byte not yet copied
	size_t escape;

	while (std::string_view::npos != (escape = output_template.find('\\', start)))
	{
		char next = escape + 1 < output_template.size() ? output_template[escape + 1] : '\0';

		if ('\\' == next)
		{
			// the literal text and the first of the two backslashes
			out.append(output_template.substr(start, escape + 1 - start));
			start = escape + 2;
		}
		else if ('0' <= next && '9' >= next)
		{
			out.append(output_template.substr(start, escape - start));
			append_group(out, text, groups[next - '0']);
			start = escape + 2;
		}
		else if ('@' == next)
		{
			// group 1 alone: the literal text since the previous escape
			// is dropped, and a missing group 1 gives no output at all
			if (!group_took_part(groups[1]))
				return std::nullopt;

			append_group(out, text, groups[1]);
			start = escape + 2;
		}
		else
		{
			// the backslash stays; what follows is ordinary text
			out.append(output_template.substr(start, escape + 1 - start));
			start = escape + 1;
		}
	}

	if (start < output_template.size())
		out.append(output_template.substr(start));

	return out;
}

const char* regexp_find(const char* text, const char* pattern, int flags, size_t* length)
{
	regexp_group match{-1, -1};

	// positions are always needed here, so the no-positions flag is never
	// passed on
	if (SUCCEED != regexp_execute(regexp_cache::find, text, pattern, flags & ~REGEXP_FLAG_NOSUB, &match, 1) ||
			!group_took_part(match))
	{
		return nullptr;
	}

	if (nullptr != length)
		*length = static_cast<size_t>(match.end - match.start);

	return text + match.start;
}

std::optional<std::string> regexp_substitute(const char* text, const char* pattern, const char* output_template,
		int flags)
{
	if (nullptr == text)
		return std::nullopt;

	bool no_template = nullptr == output_template || '\0' == *output_template;
	regexp_group groups[REGEXP_GROUPS];

	flags &= ~REGEXP_FLAG_NOSUB;

	if (no_template)
		flags |= REGEXP_FLAG_NOSUB;

	if (SUCCEED != regexp_execute(regexp_cache::substitute, text, pattern, flags, groups, REGEXP_GROUPS))
		return std::nullopt;

	if (no_template)
		return std::string(text);

	return regexp_apply_template(text, output_template, groups);
}

int regexp_match_with_output(const char* text, const char* pattern, int case_sensitive,
		const char* output_template, std::string* output)
{
	int flags = ORV_REG_EXTENDED | ORV_REG_NEWLINE;

	if (0 == case_sensitive)
		flags |= ORV_REG_ICASE;

	if (nullptr == output)
		return nullptr != regexp_find(text, pattern, flags, nullptr) ? SUCCEED : FAIL;

	std::optional<std::string> result = regexp_substitute(text, pattern, output_template, flags);

	if (!result)
	{
		output->clear();
		return FAIL;
	}

	*output = std::move(*result);

	return SUCCEED;
}

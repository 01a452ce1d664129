// The literal texts that every match of an extended expression must contain:
// the quick test before the engine runs. Only plain characters outside groups
// and bracket expressions count, and only when nothing quantifies them, or
// else the alternatives of an unquantified group made of plain characters
// only; when the expression holds anything this reading is not sure of,
// there are none.
#include <cstring>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{
// Shortest literal worth a search of its own.
constexpr size_t min_literal = 2;

// Characters that are not plain text at the top of an extended expression.
// Some of them stand for themselves in some places ("a)" or "a]"); taking
// them as special only gives up a literal, never adds a wrong one.
bool is_special(char c)
{
	return nullptr != std::strchr("\\^$.[]()|*+?{}", c);
}

bool is_quantifier(char c)
{
	return '*' == c || '+' == c || '?' == c || '{' == c;
}

// The index after the bracket expression that starts at p[i] ('['); 0 when it
// does not end.
size_t skip_bracket(const char* p, size_t i)
{
	i++;

	if ('^' == p[i])
		i++;

	// a ']' first in the list is a member
	if (']' == p[i])
		i++;

	while ('\0' != p[i] && ']' != p[i])
	{
		if ('[' == p[i] && ('.' == p[i + 1] || ':' == p[i + 1] || '=' == p[i + 1]))
		{
			const char kind = p[i + 1];

			// "[:alpha:]", "[=a=]", "[.-.]": up to the same kind and ']'
			for (i += 2; '\0' != p[i] && !(kind == p[i] && ']' == p[i + 1]); i++)
				;

			if ('\0' == p[i])
				return 0;

			i += 2;
			continue;
		}

		i++;
	}

	return '\0' == p[i] ? 0 : i + 1;
}

// The alternatives of the group that starts at p[i] ('('), when all are
// plain characters, at least min_literal of them each, and nothing
// quantifies the group: every match through it holds one of them. Empty
// otherwise.
std::vector<std::string> plain_alternatives(const char* p, size_t i)
{
	std::vector<std::string> alternatives(1);

	for (i++; ')' != p[i]; i++)
	{
		if ('|' == p[i])
		{
			alternatives.emplace_back();
			continue;
		}

		if ('\0' == p[i] || is_special(p[i]))
			return {};

		alternatives.back() += p[i];
	}

	if (is_quantifier(p[i + 1]))
		return {};

	for (const std::string& alternative : alternatives)
	{
		if (alternative.size() < min_literal)
			return {};
	}

	return alternatives;
}

// What one branch requires: its longest literal, else the alternatives of
// its first plain group. False when it has neither.
bool close_branch(std::string& best, std::vector<std::string>& group, std::vector<std::string>& literals)
{
	if (best.size() >= min_literal)
		literals.push_back(best);
	else if (!group.empty())
		literals.insert(literals.end(), group.begin(), group.end());
	else
		return false;

	best.clear();
	group.clear();

	return true;
}

// The longest of the runs of one branch, kept in best.
void keep_longest(std::string& run, std::string& best)
{
	if (run.size() > best.size())
		best = run;

	run.clear();
}
}  // namespace

std::vector<std::string> regexp_required_literals(const char* pattern, int flags)
{
	std::vector<std::string> literals;

	// The basic syntax reads these characters otherwise, and a case-blind
	// match may find a literal in another case.
	if (nullptr == pattern || 0 == (flags & ORV_REG_EXTENDED) || 0 != (flags & ORV_REG_ICASE))
		return {};

	std::string run, best;
	std::vector<std::string> group;  // alternatives of the branch's first plain group
	int depth = 0;

	for (size_t i = 0; '\0' != pattern[i];)
	{
		const char c = pattern[i];

		if (!is_special(c))
		{
			if (0 == depth)
				run += c;
			i++;
			continue;
		}

		// a quantified character may be absent or repeated: it leaves the
		// run; a character of several bytes leaves whole, and so do the bytes
		// before it that may belong to it in the locale's encoding
		if (is_quantifier(c) && !run.empty())
		{
			const bool multibyte = 0 != (static_cast<unsigned char>(run.back()) & 0x80);

			run.pop_back();
			while (multibyte && !run.empty() && 0 != (static_cast<unsigned char>(run.back()) & 0x80))
				run.pop_back();
		}

		keep_longest(run, best);

		switch (c)
		{
			case '\\':
				// an escape: an operator, a back-reference or a quoted character
				if ('\0' == pattern[i + 1])
					return {};
				i += 2;
				break;
			case '[':
				if (0 == (i = skip_bracket(pattern, i)))
					return {};
				break;
			case '{':
				// an interval "{n,m}": its digits are no text
				while ('\0' != pattern[i] && '}' != pattern[i])
					i++;
				if ('\0' == pattern[i])
					return {};
				i++;
				break;
			case '(':
				if (0 == depth && group.empty())
					group = plain_alternatives(pattern, i);
				depth++;
				i++;
				break;
			case ')':
				if (0 == depth--)
					return {};
				i++;
				break;
			case '|':
				if (0 == depth)
				{
					// every branch must have its literal, or no match can be ruled out
					if (!close_branch(best, group, literals))
						return {};
				}
				i++;
				break;
			default:
				i++;
				break;
		}

		// inside a group nothing is certain to take part in the match
		if (0 < depth)
			run.clear();
	}

	keep_longest(run, best);

	if (0 != depth || !close_branch(best, group, literals))
		return {};

	return literals;
}

// The only code that talks to the regular-expression engine: flag
// translation, the per-thread compile caches, execution and error texts.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "orvregexp.h"
#include "regexp_internal.h"

#include "orv_regex_engine.h"

#ifdef _WIN32
// The Windows library stores 64-bit offsets; a mismatch here would mean its
// configuration header was not seen before its regex.h.
static_assert(sizeof(regoff_t) == sizeof(std::ptrdiff_t));
#endif

namespace
{

// The compiled expression of one cache, released when replaced and when the
// thread ends.
struct compiled_expression
{
	std::string pattern;
	int flags = 0;
	bool valid = false;
	regex_t regex{};
	// a text without any of these cannot match: the engine is not run
	std::vector<std::string> literals;

	compiled_expression() = default;
	compiled_expression(const compiled_expression&) = delete;
	compiled_expression& operator=(const compiled_expression&) = delete;

	~compiled_expression()
	{
		release();
	}

	void release()
	{
		if (valid)
			regfree(&regex);

		valid = false;
		pattern.clear();
		literals.clear();
		flags = 0;
	}
};

thread_local compiled_expression find_cache;
thread_local compiled_expression substitute_cache;
thread_local unsigned long compilations = 0;

constexpr int known_flags = ORV_REG_EXTENDED | ORV_REG_ICASE | ORV_REG_NEWLINE | REGEXP_FLAG_NOSUB;

int engine_flags(int flags)
{
	int result = 0;

	if (0 != (flags & ORV_REG_EXTENDED))
		result |= REG_EXTENDED;
	if (0 != (flags & ORV_REG_ICASE))
		result |= REG_ICASE;
	if (0 != (flags & ORV_REG_NEWLINE))
		result |= REG_NEWLINE;
	if (0 != (flags & REGEXP_FLAG_NOSUB))
		result |= REG_NOSUB;

	return result;
}

// Returns the cached expression for pattern and flags, compiling it when the
// cache holds something else; null when the pattern does not compile.
const regex_t* cached_compile(compiled_expression& cache, const char* pattern, int flags)
{
	if (cache.valid && cache.flags == flags && cache.pattern == pattern)
		return &cache.regex;

	cache.release();
	compilations++;

	// A pattern past the bound would make the compiler itself run out of
	// memory or time: it is refused like one that does not compile.
	if (!regexp_within_bound(pattern, flags))
		return nullptr;

	if (0 != regcomp(&cache.regex, pattern, engine_flags(flags)))
	{
		// a failed compile may still hold allocations (the case-folding
		// table); releasing them keeps a bad pattern from leaking per call
		regfree(&cache.regex);
		return nullptr;
	}

	cache.pattern = pattern;
	cache.flags = flags;
	cache.literals = regexp_required_literals(pattern, flags);
	cache.valid = true;

	return &cache.regex;
}

bool holds_a_literal(const char* text, const std::vector<std::string>& literals)
{
	for (const std::string& literal : literals)
	{
		if (nullptr != std::strstr(text, literal.c_str()))
			return true;
	}

	return false;
}

}  // namespace

int regexp_execute(regexp_cache cache, const char* text, const char* pattern, int flags, regexp_group* groups,
		int count)
{
	if (nullptr == text || nullptr == pattern)
		return FAIL;

	compiled_expression& entry = regexp_cache::find == cache ? find_cache : substitute_cache;
	const regex_t* regex = cached_compile(entry, pattern, flags & known_flags);

	if (nullptr == regex)
		return FAIL;

	if (!entry.literals.empty() && !holds_a_literal(text, entry.literals))
		return FAIL;

	if (0 > count)
		count = 0;
	if (REGEXP_GROUPS < count)
		count = REGEXP_GROUPS;

	regmatch_t matches[REGEXP_GROUPS];

	for (regmatch_t& match : matches)
		match.rm_so = match.rm_eo = -1;

	if (0 != regexec(regex, text, static_cast<size_t>(count), matches, 0))
		return FAIL;

	for (int i = 0; i < count; i++)
	{
		groups[i].start = static_cast<std::ptrdiff_t>(matches[i].rm_so);
		groups[i].end = static_cast<std::ptrdiff_t>(matches[i].rm_eo);
	}

	return SUCCEED;
}

unsigned long regexp_compilations()
{
	return compilations;
}

int regexp_check(const char* pattern, int flags, std::string& error)
{
	if (nullptr == pattern)
		pattern = "";

	regex_t regex{};

	if (!regexp_within_bound(pattern, flags))
	{
		// the engine's own text for an expression too large to compile
		std::vector<char> text(256, '\0');

		regerror(REG_ESIZE, &regex, text.data(), text.size());
		error = text.data();
		return FAIL;
	}

	int code = regcomp(&regex, pattern, engine_flags(flags & known_flags));

	if (0 == code)
	{
		regfree(&regex);
		return SUCCEED;
	}

	size_t size = regerror(code, &regex, nullptr, 0);
	std::vector<char> text(0 == size ? 1 : size, '\0');

	regerror(code, &regex, text.data(), text.size());
	regfree(&regex);
	error = text.data();

	return FAIL;
}

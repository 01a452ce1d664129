// The only code that talks to the regular-expression engine: flag
// translation, the per-thread compile caches, execution and error texts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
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
	// A pattern with back-references is matched by the matcher that can be
	// stopped; one it cannot follow never matches. The program is freed when
	// the cache is replaced, not when the thread ends: on the Windows build
	// the end of a thread can run this destructor on storage that is no
	// longer the thread's, so the destructor writes nothing that it did not
	// write before the program was added (a thread keeps its caches until
	// the process ends in all but tests).
	backref_compile backref = backref_compile::none;
	backref_program* program = nullptr;

	compiled_expression() = default;
	compiled_expression(const compiled_expression&) = delete;
	compiled_expression& operator=(const compiled_expression&) = delete;

	~compiled_expression()
	{
		release_engine();
	}

	void release()
	{
		release_engine();
		backref_program_deleter()(program);
		program = nullptr;
		backref = backref_compile::none;
	}

private:
	void release_engine()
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
thread_local bool timed_out = false;
thread_local std::optional<std::chrono::steady_clock::time_point> thread_deadline;
std::atomic<int> time_limit{3};

std::chrono::steady_clock::time_point match_deadline()
{
	if (thread_deadline)
		return *thread_deadline;

	return std::chrono::steady_clock::now() + std::chrono::seconds(time_limit.load(std::memory_order_relaxed));
}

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
	backref_program_ptr program;

	cache.backref = backref_prepare(pattern, flags, program);
	cache.program = program.release();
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
	timed_out = false;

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

	if (backref_compile::unsupported == entry.backref)
		return FAIL;

	if (backref_compile::compiled == entry.backref)
	{
		const int needed = 0 != (flags & REGEXP_FLAG_NOSUB) ? 0 : count;

		switch (backref_execute(*entry.program, text, groups, needed, match_deadline()))
		{
			case backref_outcome::match:
				return SUCCEED;
			case backref_outcome::stopped:
				timed_out = true;
				return FAIL;
			case backref_outcome::no_match:
				return FAIL;
		}
	}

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

int regexp_engine_execute(const char* text, const char* pattern, int flags, regexp_group* groups, int count)
{
	regex_t regex{};

	if (0 != regcomp(&regex, pattern, engine_flags(flags & known_flags)))
	{
		regfree(&regex);
		return FAIL;
	}

	regmatch_t matches[REGEXP_GROUPS];

	count = std::clamp(count, 0, REGEXP_GROUPS);

	const int rc = regexec(&regex, text, static_cast<size_t>(count), matches, 0);

	regfree(&regex);

	if (0 != rc)
		return FAIL;

	for (int i = 0; i < count; i++)
	{
		groups[i].start = static_cast<std::ptrdiff_t>(matches[i].rm_so);
		groups[i].end = static_cast<std::ptrdiff_t>(matches[i].rm_eo);
	}

	return SUCCEED;
}

void regexp_set_time_limit(int seconds)
{
	time_limit.store(seconds, std::memory_order_relaxed);
}

bool regexp_timed_out()
{
	return timed_out;
}

regexp_deadline::regexp_deadline(int seconds) : outer_(thread_deadline)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

	// an inner deadline never extends the outer one
	thread_deadline = outer_ && *outer_ < deadline ? *outer_ : deadline;
}

regexp_deadline::~regexp_deadline()
{
	thread_deadline = outer_;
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

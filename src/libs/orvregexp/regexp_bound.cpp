// How much work compiling a pattern takes, told without the engine.
//
// The engine's compiler copies a repeated expression once for every copy a
// repetition needs: "x+" holds x twice, "x{2,5}" five times, and each
// operator stacked on another doubles (or multiplies) what is already there.
// "(a|b+++...+)" therefore needs memory exponential in the number of "+"
// before anything is matched. The optional copies of a range "x{n,m}" are
// nested inside each other, and the compiler's work on that chain grows with
// the square of its length. A part that can match the empty string is worse
// still: every repetition that makes two or more copies of it multiplies the
// compiler's work on the empty paths through it, so "a?" under ten stacked
// "+" takes a quarter of a second and under fourteen more than a minute,
// although its tree is small; optional copies stacked on such a part
// multiply that work each. The measures are added up here over the
// expression tree, so that a pattern past the bound is refused before the
// engine sees it.
#include "regexp_internal.h"

#include "orvregexp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Largest count written in braces that the engine accepts.
constexpr uint64_t dup_max = 0x7fff;
// Saturation point of the sums, far above either bound.
constexpr uint64_t saturated = uint64_t{1} << 50;

uint64_t add(uint64_t a, uint64_t b)
{
	return std::min(saturated, a + b);
}

uint64_t mul(uint64_t a, uint64_t b)
{
	if (0 != a && b > saturated / a)
		return saturated;

	return std::min(saturated, a * b);
}

// The cost of one subexpression: tree nodes, the work on chains of nested
// optional copies, and the work on empty paths through repeated parts that
// can match the empty string. nullable tells whether the subexpression can.
struct cost
{
	uint64_t nodes = 0;
	uint64_t chains = 0;
	uint64_t empty_paths = 0;
	bool nullable = false;

	// concatenation: nullable only when both parts are. The empty paths
	// through two parts that can both match the empty string run through
	// one after the other, so their work multiplies when either has any.
	cost& operator+=(const cost& other)
	{
		nodes = add(nodes, other.nodes);
		chains = add(chains, other.chains);

		if (nullable && other.nullable && (0 != empty_paths || 0 != other.empty_paths))
			empty_paths = mul(std::max<uint64_t>(empty_paths, 1), std::max<uint64_t>(other.empty_paths, 1));
		else
			empty_paths = add(empty_paths, other.empty_paths);

		nullable = nullable && other.nullable;
		return *this;
	}
};

// An empty branch matches the empty string.
constexpr cost empty_branch{0, 0, 0, true};

// One character, bracket or anchor. Anchors match the empty string, and so
// they count as a part that can.
constexpr cost plain_atom{1, 0, 0, false};
constexpr cost anchor_atom{1, 0, 0, true};

// One open group: its finished branches, the branch being read, and the last
// atom of that branch (what a repetition applies to).
struct group_frame
{
	cost branches;
	bool any_branch_nullable = false;
	cost branch = empty_branch;
	cost last;
	bool has_last = false;
	// the branch before its last atom
	cost before_last = empty_branch;
};

class estimator
{
public:
	estimator(const char* pattern, bool extended) : p_(pattern), extended_(extended)
	{
		frames_.emplace_back();
	}

	cost run()
	{
		while ('\0' != *p_)
			step();

		// Groups left open are counted as if closed.
		while (1 < frames_.size())
			close_group();

		group_frame& top = frames_.back();
		cost total = top.branches;

		total += top.branch;
		return total;
	}

private:
	const char* p_;
	bool extended_;
	std::vector<group_frame> frames_;

	group_frame& top()
	{
		return frames_.back();
	}

	void atom(const cost& c)
	{
		top().before_last = top().branch;
		top().branch += c;
		top().last = c;
		top().has_last = true;
	}

	void open_group()
	{
		frames_.emplace_back();
	}

	void close_group()
	{
		if (1 == frames_.size())
		{
			atom(plain_atom);
			return;
		}

		group_frame done = frames_.back();

		frames_.pop_back();

		atom(branches_of(done));
	}

	// The alternatives of a group taken together: it can match the empty
	// string when any of them can.
	static cost branches_of(const group_frame& f)
	{
		cost inner = f.branches;

		inner += f.branch;
		inner.nodes = add(inner.nodes, 1);
		inner.nullable = f.any_branch_nullable || f.branch.nullable;
		return inner;
	}

	void alternative()
	{
		group_frame& f = top();

		f.any_branch_nullable = f.any_branch_nullable || f.branch.nullable;
		f.branches += f.branch;
		f.branches.nodes = add(f.branches.nodes, 1);
		f.branch = empty_branch;
		f.has_last = false;
	}

	// Replaces the last atom of the branch with copies copies of it, of which
	// optional ones are nested inside each other.
	void repeat(uint64_t copies, uint64_t optional)
	{
		group_frame& f = top();

		if (!f.has_last)
		{
			atom(plain_atom);
			return;
		}

		const uint64_t n = std::max<uint64_t>(copies, 1);
		cost repeated;

		repeated.nodes = add(mul(n, f.last.nodes), 1);
		repeated.chains = add(mul(n, f.last.chains), mul(optional, optional));
		// two or more copies of a part that can match the empty string
		// multiply the empty paths through it (measured: each stacked "+"
		// costs the compiler about five times the time before it)
		if (f.last.nullable && 2 <= n)
			repeated.empty_paths = mul(std::max<uint64_t>(f.last.empty_paths, 1), mul(n, mul(n, n)));
		// an optional copy ("*", "?") of a part that can already match the
		// empty string adds more ways through it (measured: "^0" under
		// sixteen "*", a "?+" and sixteen more "*" takes the compiler five
		// seconds; with nine and eight more, a seventh of a second)
		else if (f.last.nullable)
			repeated.empty_paths = mul(std::max<uint64_t>(f.last.empty_paths, 1), 4);
		else
			repeated.empty_paths = mul(n, f.last.empty_paths);
		repeated.nullable = f.last.nullable || copies <= optional;

		cost branch = f.before_last;

		branch += repeated;
		f.branch = branch;
		f.last = repeated;
	}

	// Reads "n", "n," or "n,m" up to the closing brace; false when the text
	// is not a count, which the engine then reads as it reads it.
	bool interval(const char* close)
	{
		const char* q = p_;
		uint64_t low = 0, high = 0;
		bool comma = false, digits = false;

		for (; '\0' != *q && 0 != std::char_traits<char>::compare(q, close, std::char_traits<char>::length(close));
				q++)
		{
			if (',' == *q && !comma)
			{
				comma = true;
				digits = false;
				continue;
			}

			if ('0' > *q || '9' < *q)
				return false;

			uint64_t& n = comma ? high : low;

			n = std::min(dup_max + 1, n * 10 + static_cast<uint64_t>(*q - '0'));
			digits = true;
		}

		if ('\0' == *q)
			return false;

		if (!comma)
			high = low;
		else if (!digits)
			high = low + 1;  // "n,": n copies and one repeated copy

		p_ = q + std::char_traits<char>::length(close);
		repeat(std::max(low, high), high > low ? high - low : 0);
		return true;
	}

	void bracket()
	{
		// p_ is past '['
		if ('^' == *p_)
			p_++;
		if (']' == *p_)
			p_++;

		while ('\0' != *p_ && ']' != *p_)
		{
			if ('[' == p_[0] && ('.' == p_[1] || '=' == p_[1] || ':' == p_[1]))
			{
				const char end = p_[1];

				for (p_ += 2; '\0' != *p_ && !(end == p_[0] && ']' == p_[1]); p_++)
					;

				if ('\0' != *p_)
					p_ += 2;

				continue;
			}

			p_++;
		}

		if ('\0' != *p_)
			p_++;

		atom(plain_atom);
	}

	// Handles an operator character; false when c is none.
	bool operator_step(char c, const char* interval_close)
	{
		switch (c)
		{
			case '(':
				open_group();
				return true;
			case ')':
				close_group();
				return true;
			case '|':
				alternative();
				return true;
			case '{':
				if (!interval(interval_close))
					atom(plain_atom);
				return true;
			case '+':
				repeat(2, 0);
				return true;
			case '?':
				repeat(1, 1);
				return true;
		}

		return false;
	}

	void step()
	{
		const char c = *p_++;

		if ('[' == c)
			return bracket();

		// The same operators are escaped in the basic syntax and bare in the
		// extended one.
		if ('\\' == c)
		{
			const char next = *p_;

			if ('\0' == next)
				return atom(plain_atom);

			p_++;

			if (nullptr != std::strchr("bB<>`'", next))
				atom(anchor_atom);
			else if (extended_ || !operator_step(next, "\\}"))
				atom(plain_atom);

			return;
		}

		if (extended_ && operator_step(c, "}"))
			return;

		if ('*' == c)
			return repeat(1, 1);

		if ('^' == c || '$' == c)
			return atom(anchor_atom);

		atom(plain_atom);
	}
};

}  // namespace

bool regexp_within_bound(const char* pattern, int flags)
{
	const cost c = estimator(pattern, 0 != (flags & ORV_REG_EXTENDED)).run();

	return REGEXP_MAX_NODES >= c.nodes && REGEXP_MAX_CHAIN_WORK >= c.chains &&
			REGEXP_MAX_EMPTY_PATH_WORK >= c.empty_paths;
}

// The matcher for patterns with back-references.
//
// With a back-reference the engine has to try the ways a text can be split
// among the referenced groups, and its time grows as a power of the text's
// length: "(.*)(.*)(.*)(.*)(.*)\5\4\3\2\1x" takes seconds on a line of 60
// bytes and hours on one of 200. The engine cannot be told to stop, so such
// patterns are matched here instead, by a backtracking matcher that counts
// its steps, looks at the clock every few thousand of them and gives up at
// the deadline. It follows the engine's rules: the match that starts first,
// the longest one from there, and the groups of the first way (greedy
// repetitions, left alternatives first) that reaches that end.
//
// Patterns without back-references never come here: the engine matches them
// in time proportional to the text.
#include "regexp_internal.h"

#include "orvregexp.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

enum class op : uint8_t
{
	byte,      // one byte (folded when case-blind)
	any,       // any byte but a newline in newline-sensitive matching
	set,       // one byte of a bracket expression or class
	split,     // go on with the next instruction, and later try arg
	jump,      // continue at arg
	save,      // remember the position in register arg
	progress,  // leave the loop (for exit) when the pass that started at register arg was empty
	backref,   // the text of group arg again
	anchor,    // an anchor, arg says which
	match
};

enum anchor_kind : int
{
	line_start,
	line_end,
	word_boundary,
	not_word_boundary,
	word_start,
	word_end,
	text_start,
	text_end
};

struct instruction
{
	op code;
	int arg;
	int exit = 0;
};

using byte_set = std::array<bool, 256>;

// Byte classes of the C locale, which is where the product matches.
bool is_upper(unsigned char c) { return 'A' <= c && 'Z' >= c; }
bool is_lower(unsigned char c) { return 'a' <= c && 'z' >= c; }
bool is_digit(unsigned char c) { return '0' <= c && '9' >= c; }
bool is_alpha(unsigned char c) { return is_upper(c) || is_lower(c); }
bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
bool is_space(unsigned char c) { return ' ' == c || ('\t' <= c && '\r' >= c); }
bool is_word(unsigned char c) { return is_alnum(c) || '_' == c; }
bool is_print(unsigned char c) { return 0x20 <= c && 0x7f > c; }

unsigned char fold(unsigned char c)
{
	return is_upper(c) ? static_cast<unsigned char>(c + 32) : c;
}

bool class_member(const std::string& name, unsigned char c, bool& known)
{
	known = true;

	if ("alpha" == name) return is_alpha(c);
	if ("digit" == name) return is_digit(c);
	if ("alnum" == name) return is_alnum(c);
	if ("upper" == name) return is_upper(c);
	if ("lower" == name) return is_lower(c);
	if ("space" == name) return is_space(c);
	if ("blank" == name) return ' ' == c || '\t' == c;
	if ("punct" == name) return is_print(c) && ' ' != c && !is_alnum(c);
	if ("print" == name) return is_print(c);
	if ("graph" == name) return is_print(c) && ' ' != c;
	if ("cntrl" == name) return 0x20 > c || 0x7f == c;
	if ("xdigit" == name) return is_digit(c) || ('a' <= fold(c) && 'f' >= fold(c));

	known = false;
	return false;
}

// The expression tree.
enum class kind
{
	empty,
	literal,
	any,
	set,
	anchor,
	backref,
	group,
	sequence,
	alternatives,
	repeat
};

constexpr int unbounded = -1;

struct tree_node
{
	kind type = kind::empty;
	int value = 0;               // byte, set, anchor, group or back-reference number
	int min = 0, max = 0;        // of a repetition
	std::vector<int> children;   // indexes into the tree
};

class parser
{
public:
	parser(const char* pattern, bool icase, bool newline) : p_(pattern), icase_(icase), newline_(newline) {}

	// False when the pattern uses a construct this matcher does not follow.
	bool run(int& root)
	{
		root = alternatives();
		return ok_ && '\0' == *p_;
	}

	std::vector<tree_node> nodes;
	std::vector<byte_set> sets;
	int groups = 0;
	bool has_backref = false;

private:
	const char* p_;
	bool icase_, newline_;
	bool ok_ = true;
	int depth_ = 0;

	int add(tree_node n)
	{
		nodes.push_back(std::move(n));
		return static_cast<int>(nodes.size()) - 1;
	}

	int leaf(kind type, int value)
	{
		tree_node n;

		n.type = type;
		n.value = value;
		return add(std::move(n));
	}

	int add_set(byte_set s, bool negated)
	{
		if (icase_)
		{
			for (int c = 'A'; c <= 'Z'; c++)
				s[c] = s[c + 32] = s[c] || s[c + 32];
		}

		if (negated)
		{
			for (bool& b : s)
				b = !b;

			if (newline_)
				s['\n'] = false;
		}

		s[0] = false;
		sets.push_back(s);
		return leaf(kind::set, static_cast<int>(sets.size()) - 1);
	}

	int alternatives()
	{
		tree_node n;

		n.type = kind::alternatives;
		n.children.push_back(sequence());

		while ('|' == *p_)
		{
			p_++;
			n.children.push_back(sequence());
		}

		return 1 == n.children.size() ? n.children[0] : add(std::move(n));
	}

	int sequence()
	{
		tree_node n;

		n.type = kind::sequence;

		while (ok_ && '\0' != *p_ && '|' != *p_ && !(')' == *p_ && 0 < depth_))
			n.children.push_back(repetitions(atom()));

		return add(std::move(n));
	}

	int repetitions(int operand)
	{
		while (ok_)
		{
			int min, max;

			if ('*' == *p_)
				min = 0, max = unbounded;
			else if ('+' == *p_)
				min = 1, max = unbounded;
			else if ('?' == *p_)
				min = 0, max = 1;
			else if ('{' == *p_)
			{
				if (!interval(min, max))
					return operand;
				p_--;  // interval() stopped past the closing brace
			}
			else
				return operand;

			p_++;

			tree_node n;

			n.type = kind::repeat;
			n.min = min;
			n.max = max;
			n.children.push_back(operand);
			operand = add(std::move(n));
		}

		return operand;
	}

	// Reads "{n}", "{n,}", "{n,m}" or "{,m}" and leaves p_ past it.
	bool interval(int& min, int& max)
	{
		const char* q = p_ + 1;
		auto number = [&q](int& value) {
			bool digits = false;

			for (value = 0; '0' <= *q && '9' >= *q; q++, digits = true)
			{
				value = value * 10 + (*q - '0');

				if (0x7fff < value)
					return false;
			}

			return digits;
		};

		bool low = number(min);

		if (!low)
			min = 0;

		if (',' == *q)
		{
			q++;

			if (!number(max))
				max = unbounded;
		}
		else if (low)
			max = min;
		else
			return ok_ = false;

		if ('}' != *q || (unbounded != max && max < min))
			return ok_ = false;

		p_ = q + 1;
		return true;
	}

	int atom()
	{
		const unsigned char c = static_cast<unsigned char>(*p_++);

		switch (c)
		{
			case '(':
			{
				const int number = ++groups;

				depth_++;
				const int inner = alternatives();
				depth_--;

				if (')' != *p_)
				{
					ok_ = false;
					return inner;
				}

				p_++;

				tree_node n;

				n.type = kind::group;
				n.value = number;
				n.children.push_back(inner);
				return add(std::move(n));
			}
			case '.':
				return leaf(kind::any, 0);
			case '^':
				return leaf(kind::anchor, line_start);
			case '$':
				return leaf(kind::anchor, line_end);
			case '[':
				return bracket();
			case '*':
			case '+':
			case '?':
			case '{':
				// an operator with nothing to repeat: the engine refuses it
				ok_ = false;
				return leaf(kind::empty, 0);
			case '\\':
				return escape();
		}

		return literal(c);
	}

	int literal(unsigned char c)
	{
		return leaf(kind::literal, icase_ ? fold(c) : c);
	}

	int escape()
	{
		const unsigned char c = static_cast<unsigned char>(*p_);

		if ('\0' == c)
		{
			ok_ = false;
			return leaf(kind::empty, 0);
		}

		p_++;

		if ('1' <= c && '9' >= c)
		{
			has_backref = true;
			return leaf(kind::backref, c - '0');
		}

		byte_set s{};

		switch (c)
		{
			case 'w':
			case 'W':
				for (int b = 0; b < 256; b++)
					s[b] = is_word(static_cast<unsigned char>(b));
				return add_set(s, 'W' == c);
			case 's':
			case 'S':
				for (int b = 0; b < 256; b++)
					s[b] = is_space(static_cast<unsigned char>(b));
				return add_set(s, 'S' == c);
			case 'b':
				return leaf(kind::anchor, word_boundary);
			case 'B':
				return leaf(kind::anchor, not_word_boundary);
			case '<':
				return leaf(kind::anchor, word_start);
			case '>':
				return leaf(kind::anchor, word_end);
			case '`':
				return leaf(kind::anchor, text_start);
			case '\'':
				return leaf(kind::anchor, text_end);
		}

		return literal(c);
	}

	int bracket()
	{
		byte_set s{};
		bool negated = false;

		if ('^' == *p_)
		{
			negated = true;
			p_++;
		}

		bool first = true;

		while (ok_ && '\0' != *p_ && (first || ']' != *p_))
		{
			first = false;

			int low;

			if ('[' == p_[0] && ':' == p_[1])
			{
				const char* end = std::strstr(p_ + 2, ":]");

				if (nullptr == end)
					return ok_ = false, leaf(kind::empty, 0);

				const std::string name(p_ + 2, end);
				bool known;

				for (int b = 0; b < 256; b++)
				{
					if (class_member(name, static_cast<unsigned char>(b), known))
						s[b] = true;
				}

				if (!known)
					return ok_ = false, leaf(kind::empty, 0);

				p_ = end + 2;
				continue;
			}

			if ('[' == p_[0] && ('.' == p_[1] || '=' == p_[1]))
			{
				// a collating element or class of one byte stands for it
				if ('\0' == p_[2] || p_[1] != p_[3] || ']' != p_[4])
					return ok_ = false, leaf(kind::empty, 0);

				low = static_cast<unsigned char>(p_[2]);
				p_ += 5;
			}
			else
				low = static_cast<unsigned char>(*p_++);

			int high = low;

			if ('-' == p_[0] && '\0' != p_[1] && ']' != p_[1])
			{
				if ('[' == p_[1])
					return ok_ = false, leaf(kind::empty, 0);

				high = static_cast<unsigned char>(p_[1]);
				p_ += 2;
			}

			for (int b = low; b <= high; b++)
				s[b] = true;
		}

		if (']' != *p_)
			return ok_ = false, leaf(kind::empty, 0);

		p_++;
		return add_set(s, negated);
	}
};

// Instructions past this many mean a pattern far beyond what the compile
// bound lets through; it is not followed.
constexpr size_t max_program = 1 << 22;

class emitter
{
public:
	emitter(const std::vector<tree_node>& nodes, int groups) : registers(2 * (groups + 1)), nodes_(nodes) {}

	bool run(int root)
	{
		emit(root);
		code.push_back({op::match, 0});
		return code.size() <= max_program;
	}

	std::vector<instruction> code;
	int registers;

private:
	const std::vector<tree_node>& nodes_;

	int here() const
	{
		return static_cast<int>(code.size());
	}

	void emit(int index)
	{
		if (code.size() > max_program)
			return;

		const tree_node& n = nodes_[static_cast<size_t>(index)];

		switch (n.type)
		{
			case kind::empty:
				return;
			case kind::literal:
				code.push_back({op::byte, n.value});
				return;
			case kind::any:
				code.push_back({op::any, 0});
				return;
			case kind::set:
				code.push_back({op::set, n.value});
				return;
			case kind::anchor:
				code.push_back({op::anchor, n.value});
				return;
			case kind::backref:
				code.push_back({op::backref, n.value});
				return;
			case kind::group:
				code.push_back({op::save, 2 * n.value});
				emit(n.children[0]);
				code.push_back({op::save, 2 * n.value + 1});
				return;
			case kind::sequence:
				for (int child : n.children)
					emit(child);
				return;
			case kind::alternatives:
			{
				std::vector<int> exits;

				for (size_t i = 0; i < n.children.size(); i++)
				{
					if (i + 1 == n.children.size())
					{
						emit(n.children[i]);
						break;
					}

					const int split = here();

					code.push_back({op::split, 0});
					emit(n.children[i]);
					exits.push_back(here());
					code.push_back({op::jump, 0});
					code[static_cast<size_t>(split)].arg = here();
				}

				for (int exit : exits)
					code[static_cast<size_t>(exit)].arg = here();
				return;
			}
			case kind::repeat:
				return emit_repeat(n);
		}
	}

	void emit_repeat(const tree_node& n)
	{
		for (int i = 0; i < n.min; i++)
			emit(n.children[0]);

		if (unbounded == n.max)
		{
			// a pass that matches nothing ends the loop, as it could go on
			// for ever; the engine keeps what such a pass set
			const int mark = registers++;
			const int loop = here();

			code.push_back({op::split, 0});
			code.push_back({op::save, mark});
			emit(n.children[0]);

			const int progress = here();

			code.push_back({op::progress, mark});
			code.push_back({op::jump, loop});
			code[static_cast<size_t>(loop)].arg = here();
			code[static_cast<size_t>(progress)].exit = here();
			return;
		}

		// the optional copies are nested: a copy is tried only after the
		// one before it matched
		std::vector<int> splits;

		for (int i = n.min; i < n.max; i++)
		{
			splits.push_back(here());
			code.push_back({op::split, 0});
			emit(n.children[0]);
		}

		for (int split : splits)
			code[static_cast<size_t>(split)].arg = here();
	}
};

struct choice
{
	int pc;
	size_t position;
	size_t trail;
};

// Choice points past this many hold more memory than a match may take; the
// match gives up as at the deadline.
constexpr size_t max_choices = 1 << 21;

// Steps between two looks at the clock.
constexpr uint64_t clock_interval = 4096;

}  // namespace

struct backref_program
{
	std::vector<instruction> code;
	std::vector<byte_set> sets;
	int registers = 0;  // two per group (the whole match first), then the loop marks
	int groups = 0;
	bool icase = false;
	bool newline = false;
};

void backref_program_deleter::operator()(backref_program* program) const
{
	delete program;
}

backref_compile backref_prepare(const char* pattern, int flags, backref_program_ptr& program)
{
	program.reset();

	if (0 == (flags & ORV_REG_EXTENDED))
		return backref_compile::none;

	// a pattern without "\" has no back-reference; most patterns stop here
	if (nullptr == std::strchr(pattern, '\\'))
		return backref_compile::none;

	const bool icase = 0 != (flags & ORV_REG_ICASE), newline = 0 != (flags & ORV_REG_NEWLINE);
	parser p(pattern, icase, newline);
	int root;
	const bool followed = p.run(root);

	if (followed && !p.has_backref)
		return backref_compile::none;

	if (!followed)
	{
		// the parse gave up before the end: any "\" and digit may be a
		// back-reference, and the engine is not trusted with it
		for (const char* q = std::strchr(pattern, '\\'); nullptr != q; q = std::strchr(q + 2, '\\'))
		{
			if ('1' <= q[1] && '9' >= q[1])
				return backref_compile::unsupported;
			if ('\0' == q[1])
				break;
		}

		return backref_compile::none;
	}

	emitter e(p.nodes, p.groups);

	if (!e.run(root))
		return backref_compile::unsupported;

	program.reset(new backref_program);
	program->code = std::move(e.code);
	program->sets = std::move(p.sets);
	program->registers = e.registers;
	program->groups = p.groups;
	program->icase = icase;
	program->newline = newline;

	return backref_compile::compiled;
}

namespace
{

class runner
{
public:
	runner(const backref_program& program, const char* text, std::chrono::steady_clock::time_point deadline) :
		prog_(program), text_(reinterpret_cast<const unsigned char*>(text)), length_(std::strlen(text)),
		deadline_(deadline), registers_(static_cast<size_t>(program.registers), -1)
	{
	}

	// The longest match that starts at start (any match when positions are
	// not needed), with its groups in best.
	backref_outcome at(size_t start, bool positions, std::vector<std::ptrdiff_t>& best)
	{
		std::fill(registers_.begin(), registers_.end(), -1);
		choices_.clear();
		trail_.clear();

		std::ptrdiff_t best_end = -1;
		int pc = 0;
		size_t pos = start;

		for (;;)
		{
			if (0 == ++steps_ % clock_interval && std::chrono::steady_clock::now() >= deadline_)
				return backref_outcome::stopped;

			const instruction& in = prog_.code[static_cast<size_t>(pc)];
			bool ok = true;

			switch (in.code)
			{
				case op::byte:
					ok = pos < length_ && (prog_.icase ? fold(text_[pos]) : text_[pos]) == in.arg;
					pos++;
					pc++;
					break;
				case op::any:
					ok = pos < length_ && !(prog_.newline && '\n' == text_[pos]);
					pos++;
					pc++;
					break;
				case op::set:
					ok = pos < length_ && prog_.sets[static_cast<size_t>(in.arg)][text_[pos]];
					pos++;
					pc++;
					break;
				case op::split:
					if (max_choices <= choices_.size())
						return backref_outcome::stopped;
					choices_.push_back({in.arg, pos, trail_.size()});
					pc++;
					break;
				case op::jump:
					pc = in.arg;
					break;
				case op::save:
					trail_.emplace_back(in.arg, registers_[static_cast<size_t>(in.arg)]);
					registers_[static_cast<size_t>(in.arg)] = static_cast<std::ptrdiff_t>(pos);
					pc++;
					break;
				case op::progress:
					pc = registers_[static_cast<size_t>(in.arg)] == static_cast<std::ptrdiff_t>(pos) ? in.exit :
							pc + 1;
					break;
				case op::backref:
					ok = backref(in.arg, pos);
					pc++;
					break;
				case op::anchor:
					ok = anchor(in.arg, pos);
					pc++;
					break;
				case op::match:
					if (static_cast<std::ptrdiff_t>(pos) > best_end)
					{
						best_end = static_cast<std::ptrdiff_t>(pos);
						best.assign(registers_.begin(), registers_.end());
						best[0] = static_cast<std::ptrdiff_t>(start);
						best[1] = best_end;

						// nothing can be longer than the rest of the text
						if (!positions || pos == length_)
							return backref_outcome::match;
					}
					ok = false;
					break;
			}

			if (ok)
				continue;

			if (choices_.empty())
				return 0 <= best_end ? backref_outcome::match : backref_outcome::no_match;

			const choice c = choices_.back();

			choices_.pop_back();

			while (trail_.size() > c.trail)
			{
				registers_[static_cast<size_t>(trail_.back().first)] = trail_.back().second;
				trail_.pop_back();
			}

			pc = c.pc;
			pos = c.position;
		}
	}

	size_t length() const
	{
		return length_;
	}

private:
	const backref_program& prog_;
	const unsigned char* text_;
	size_t length_;
	std::chrono::steady_clock::time_point deadline_;
	std::vector<std::ptrdiff_t> registers_;
	std::vector<choice> choices_;
	std::vector<std::pair<int, std::ptrdiff_t>> trail_;
	uint64_t steps_ = 0;

	bool backref(int group, size_t& pos)
	{
		const std::ptrdiff_t s = registers_[static_cast<size_t>(2 * group)];
		const std::ptrdiff_t e = registers_[static_cast<size_t>(2 * group + 1)];

		if (0 > s || s > e)
			return false;

		const size_t n = static_cast<size_t>(e - s);

		if (n > length_ - pos)
			return false;

		// a long comparison counts as the steps it takes
		steps_ += n / 16;

		for (size_t i = 0; i < n; i++)
		{
			unsigned char a = text_[static_cast<size_t>(s) + i], b = text_[pos + i];

			if (a != b && !(prog_.icase && fold(a) == fold(b)))
				return false;
		}

		pos += n;
		return true;
	}

	bool word_before(size_t pos) const
	{
		return 0 < pos && is_word(text_[pos - 1]);
	}

	bool word_at(size_t pos) const
	{
		return pos < length_ && is_word(text_[pos]);
	}

	bool anchor(int kind_of, size_t pos) const
	{
		switch (kind_of)
		{
			case line_start:
				return 0 == pos || (prog_.newline && '\n' == text_[pos - 1]);
			case line_end:
				return length_ == pos || (prog_.newline && '\n' == text_[pos]);
			case word_boundary:
				return word_before(pos) != word_at(pos);
			case not_word_boundary:
				return word_before(pos) == word_at(pos);
			case word_start:
				return !word_before(pos) && word_at(pos);
			case word_end:
				return word_before(pos) && !word_at(pos);
			case text_start:
				return 0 == pos;
			case text_end:
				return length_ == pos;
		}

		return false;
	}
};

}  // namespace

backref_outcome backref_execute(const backref_program& program, const char* text, regexp_group* groups, int count,
		std::chrono::steady_clock::time_point deadline)
{
	runner r(program, text, deadline);
	std::vector<std::ptrdiff_t> best;

	for (size_t start = 0; start <= r.length(); start++)
	{
		const backref_outcome outcome = r.at(start, 0 < count, best);

		if (backref_outcome::no_match == outcome)
			continue;

		if (backref_outcome::match == outcome)
		{
			for (int i = 0; i < count; i++)
			{
				const size_t slot = static_cast<size_t>(2 * i);
				const bool known = i <= program.groups && 0 <= best[slot] && best[slot] <= best[slot + 1];

				groups[i].start = known ? best[slot] : -1;
				groups[i].end = known ? best[slot + 1] : -1;
			}
		}

		return outcome;
	}

	return backref_outcome::no_match;
}

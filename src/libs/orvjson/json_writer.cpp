// The compact JSON writer. The text in the buffer is complete and balanced
// after every call: an added element goes in before the closing brackets of
// the open containers, which are already written.
#include <cstring>
#include <string>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
// How each byte is written inside quotes: 0 copies it, 'u' makes a \u00XX
// escape, any other letter is the second character of a two-character escape.
constexpr auto escape_table = [] {
	struct table
	{
		char letter[256];
	} t{};

	for (int c = 0; c < 0x20; c++)
		t.letter[c] = 'u';
	t.letter['\b'] = 'b';
	t.letter['\t'] = 't';
	t.letter['\n'] = 'n';
	t.letter['\f'] = 'f';
	t.letter['\r'] = 'r';
	t.letter['"'] = '"';
	t.letter['\\'] = '\\';
	return t;
}();

// The bytes each byte adds when escaped: 0, 1 for a two-character escape, 5
// for \u00XX.
constexpr auto extra_table = [] {
	struct table
	{
		unsigned char bytes[256];
	} t{};

	for (int c = 0; c < 256; c++)
		t.bytes[c] = 0 == escape_table.letter[c] ? 0 : 'u' == escape_table.letter[c] ? 5 : 1;
	return t;
}();

// The length of text once escaped; plain is its length as it stands (up to
// its NUL or limit bytes, whichever comes first), so that escaped == plain
// tells that nothing in it needs an escape. One pass without branches per
// byte beyond its end: the texts written are mostly short.
size_t escaped_length(const char* text, size_t& plain, size_t limit = SIZE_MAX)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
	size_t extra = 0, i = 0;

	// A text of known length passes eight bytes at a time while none of them
	// needs an escape or is a NUL: no byte below 0x20, no quote, no
	// backslash. A flagged word (the test may also flag bytes above one it
	// rightly flags) goes to the byte-wise loop.
	if (SIZE_MAX != limit)
	{
		constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

		for (uint64_t word; i + sizeof(word) <= limit; i += sizeof(word))
		{
			std::memcpy(&word, p + i, sizeof(word));

			const uint64_t quotes = word ^ (ones * '"'), backslashes = word ^ (ones * '\\');
			const uint64_t flagged = (((word - ones * 0x20) & ~word) | ((quotes - ones) & ~quotes) |
					((backslashes - ones) & ~backslashes)) & highs;

			if (0 != flagged)
				break;
		}
	}

	for (; i < limit && '\0' != p[i]; i++)
		extra += extra_table.bytes[p[i]];

	plain = i;

	return plain + extra;
}

size_t escaped_length(const char* text)
{
	size_t plain;

	return escaped_length(text, plain);
}

// The plain bytes of text, escaped.
char* write_escaped(char* out, const char* text, size_t plain)
{
	static constexpr char hex[] = "0123456789abcdef";
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

	for (const unsigned char* end = p + plain; p < end; p++)
	{
		const char letter = escape_table.letter[*p];

		if (0 == letter)
		{
			*out++ = static_cast<char>(*p);
		}
		else if ('u' == letter)
		{
			memcpy(out, "\\u00", 4);
			out[4] = hex[*p >> 4];
			out[5] = hex[*p & 0x0f];
			out += 6;
		}
		else
		{
			out[0] = '\\';
			out[1] = letter;
			out += 2;
		}
	}
	return out;
}

// Text of the given escaped and plain lengths: copied at once when nothing in
// it needs an escape.
char* write_quoted(char* out, const char* text, size_t escaped, size_t plain)
{
	*out++ = '"';

	if (escaped != plain)
	{
		out = write_escaped(out, text, plain);
	}
	else
	{
		memcpy(out, text, plain);
		out += plain;
	}

	*out++ = '"';
	return out;
}

// Makes the buffer hold at least needed bytes. A text that fits in the
// built-in area stays there; a bigger one moves to the heap, doubling the
// capacity each time.
void reserve(orv_json_writer& j, size_t needed)
{
	if (nullptr == j.buffer)
	{
		if (needed <= ORV_JSON_STAT_BUF_LEN)
		{
			j.buffer = j.builtin;
			j.allocated = ORV_JSON_STAT_BUF_LEN;
		}
		else
		{
			j.buffer = static_cast<char*>(ORV_MALLOC(nullptr, needed));
			j.allocated = needed;
		}
		return;
	}

	if (j.allocated >= needed)
		return;

	size_t capacity = 0 == j.allocated ? 1024 : j.allocated;

	while (capacity < needed)
		capacity *= 2;

	if (j.builtin == j.buffer)
	{
		char* heap = static_cast<char*>(ORV_MALLOC(nullptr, capacity));

		memcpy(heap, j.builtin, j.size + 1);
		j.buffer = heap;
	}
	else
	{
		j.buffer = static_cast<char*>(ORV_REALLOC(j.buffer, capacity));
	}
	j.allocated = capacity;
}

// Opens a gap of length bytes at the insertion point (the tail, NUL
// included, moves right) and returns where to write, after the comma that
// separates the new element from the previous one.
char* open_gap(orv_json_writer& j, size_t length)
{
	reserve(j, j.size + length + 1);

	char* at = j.buffer + j.offset;

	memmove(at + length, at, j.size - j.offset + 1);
	j.size += length;

	if (orv_json_status::comma == j.status)
		*at++ = ',';
	return at;
}

// Bytes of the comma and the name part ("name":) of a new element.
size_t prefix_length(const orv_json_writer& j, const char* name)
{
	size_t length = orv_json_status::comma == j.status ? 1 : 0;

	if (nullptr != name)
		length += escaped_length(name) + 3;
	return length;
}

char* write_name(char* out, const char* name)
{
	if (nullptr == name)
		return out;

	size_t plain;
	const size_t escaped = escaped_length(name, plain);

	out = write_quoted(out, name, escaped, plain);
	*out++ = ':';
	return out;
}

void put_container(orv_json_writer& j, const char* name, char open, char close)
{
	char* out = write_name(open_gap(j, prefix_length(j, name) + 2), name);

	out[0] = open;
	out[1] = close;
	j.offset = static_cast<size_t>(out + 1 - j.buffer);
	j.status = orv_json_status::empty;
	j.level++;
}

constexpr char null_literal[] = "null";
}  // namespace

orv_json_writer::~orv_json_writer()
{
	orv_json_writer_free(*this);
}

void orv_json_writer_init(orv_json_writer& j, size_t initial_size)
{
	orv_json_writer_free(j);
	j.offset = 0;
	j.size = 0;
	j.status = orv_json_status::empty;
	j.level = 0;
	reserve(j, initial_size);
	j.buffer[0] = '\0';
	orv_json_put_object(j, nullptr);
}

void orv_json_writer_reset(orv_json_writer& j)
{
	j.offset = 0;
	j.size = 0;
	j.status = orv_json_status::empty;
	j.level = 0;
	reserve(j, 1);
	j.buffer[0] = '\0';
	orv_json_put_object(j, nullptr);
}

void orv_json_writer_free(orv_json_writer& j)
{
	if (nullptr != j.buffer && j.builtin != j.buffer)
		orv_free(j.buffer);
	j.buffer = nullptr;
	j.allocated = 0;
}

void orv_json_put_object(orv_json_writer& j, const char* name)
{
	put_container(j, name, '{', '}');
}

void orv_json_put_array(orv_json_writer& j, const char* name)
{
	put_container(j, name, '[', ']');
}

void orv_json_put_value(orv_json_writer& j, const char* name, const char* value, orv_json_kind kind)
{
	const bool quoted = nullptr != value && orv_json_kind::text == kind;
	size_t value_length, plain = 0;

	if (nullptr == value)
		value_length = sizeof(null_literal) - 1;
	else if (quoted)
		value_length = escaped_length(value, plain) + 2;
	else
		value_length = strlen(value);

	char* out = write_name(open_gap(j, prefix_length(j, name) + value_length), name);

	if (quoted)
	{
		out = write_quoted(out, value, value_length - 2, plain);
	}
	else
	{
		memcpy(out, nullptr == value ? null_literal : value, value_length);
		out += value_length;
	}
	j.offset = static_cast<size_t>(out - j.buffer);
	j.status = orv_json_status::comma;
}

void orv_json_put_text_object(orv_json_writer& j, const char* name, std::span<const orv_json_text_pair> pairs)
{
	struct measured
	{
		size_t name_escaped, name_plain, value_escaped, value_plain;
	};
	constexpr size_t pairs_at_once = 8;
	measured lengths[pairs_at_once];

	if (pairs_at_once < pairs.size())
	{
		// Longer objects take the general path.
		orv_json_put_object(j, name);
		for (const orv_json_text_pair& pair : pairs)
		{
			const std::string value = nullptr == pair.value ? "" : std::string(pair.value, strnlen(pair.value,
					pair.value_length));

			orv_json_put_value(j, pair.name, nullptr == pair.value ? nullptr : value.c_str(), orv_json_kind::text);
		}
		orv_json_close_level(j);
		return;
	}

	// Braces, and a comma between pairs.
	size_t length = prefix_length(j, name) + 2 + (pairs.empty() ? 0 : pairs.size() - 1);

	for (size_t i = 0; i < pairs.size(); i++)
	{
		measured& m = lengths[i];

		m.name_escaped = escaped_length(pairs[i].name, m.name_plain);
		m.value_plain = 0;
		m.value_escaped = nullptr == pairs[i].value ? sizeof(null_literal) - 1 :
				escaped_length(pairs[i].value, m.value_plain, pairs[i].value_length) + 2;
		length += m.name_escaped + 3 + m.value_escaped;
	}

	char* out = write_name(open_gap(j, length), name);

	*out++ = '{';

	for (size_t i = 0; i < pairs.size(); i++)
	{
		const measured& m = lengths[i];

		if (0 != i)
			*out++ = ',';

		out = write_quoted(out, pairs[i].name, m.name_escaped, m.name_plain);
		*out++ = ':';

		if (nullptr == pairs[i].value)
		{
			memcpy(out, null_literal, sizeof(null_literal) - 1);
			out += sizeof(null_literal) - 1;
		}
		else
			out = write_quoted(out, pairs[i].value, m.value_escaped - 2, m.value_plain);
	}

	*out++ = '}';
	j.offset = static_cast<size_t>(out - j.buffer);
	j.status = orv_json_status::comma;
}

void orv_json_put_uint64(orv_json_writer& j, const char* name, uint64_t value)
{
	char digits[21];
	char* p = digits + sizeof(digits) - 1;

	*p = '\0';
	do
	{
		*--p = static_cast<char>('0' + value % 10);
		value /= 10;
	} while (0 != value);

	orv_json_put_value(j, name, p, orv_json_kind::number);
}

int orv_json_close_level(orv_json_writer& j)
{
	if (j.level <= 1)
	{
		json_set_error("cannot close top level object");
		return FAIL;
	}
	j.offset++;
	j.level--;
	j.status = orv_json_status::comma;
	return SUCCEED;
}

// The validating parser: one object at the top level, strict grammar, the
// first error stops it with a message naming the place.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
bool is_hex(char c)
{
	return json_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

json_scan fail_at(const char* message, const char* at)
{
	return {nullptr, message, at};
}

json_scan scan_literal(const char* p)
{
	const char* word = 't' == *p ? "true" : 'f' == *p ? "false" : "null";
	const char* q = p;

	// The text's NUL never equals a letter of the word, so the comparison
	// stops there at the latest.
	for (; '\0' != *word; word++, q++)
	{
		if (*q != *word)
			return fail_at("invalid literal value", p);
	}
	return {q, nullptr, nullptr};
}

// Scans a value that is neither an object nor an array; p is at its first
// character, which the caller has already checked to start one.
json_scan scan_scalar(const char* p)
{
	if ('"' == *p)
		return json_scan_string(p);
	if ('-' == *p || json_is_digit(*p))
		return json_scan_number(p);
	return scan_literal(p);
}

// Walks the text after the opening '{' of the top-level object without
// recursion, so that no nesting depth can exhaust the stack. open holds the
// kinds of the open containers, innermost last. With an index, each container
// gets its entry when it opens, and its end when it closes; entries holds the
// entry numbers of the open ones.
json_scan scan_object(const char* p, orv_json_index* index)
{
	enum class step
	{
		object_start,
		pair,
		array_start,
		value,
		after_value
	};
	std::string open(1, '{');
	std::vector<size_t> entries;  // at most JSON_INDEX_MAX_DEPTH
	const char* const top = p;
	step next = step::object_start;

	if (nullptr != index)
	{
		index->containers.push_back({0, 0});
		entries.push_back(0);
	}
	p++;
	for (;;)
	{
		switch (next)
		{
			case step::object_start:
				p = json_skip_space(p);
				next = '}' == *p ? step::after_value : step::pair;
				break;
			case step::array_start:
				p = json_skip_space(p);
				next = ']' == *p ? step::after_value : step::value;
				break;
			case step::pair:
			{
				if ('"' != *p)
					return fail_at("invalid object name", p);

				const json_scan name = json_scan_string(p);

				if (nullptr == name.end)
					return name;
				p = json_skip_space(name.end);
				if (':' != *p)
					return fail_at("invalid object name/value separator", p);
				p++;
				next = step::value;
				break;
			}
			case step::value:
				p = json_skip_space(p);
				if ('{' == *p || '[' == *p)
				{
					if (nullptr != index && JSON_INDEX_MAX_DEPTH <= entries.size())
					{
						// too deep to be worth an index: the text goes without
						std::deque<orv_json_index::container>().swap(index->containers);
						std::vector<size_t>().swap(entries);
						index = nullptr;
					}
					if (nullptr != index)
					{
						entries.push_back(index->containers.size());
						index->containers.push_back({static_cast<uint32_t>(p - top), 0});
					}
					open.push_back(*p);
					next = '{' == *p++ ? step::object_start : step::array_start;
					break;
				}
				if ('"' == *p || '-' == *p || json_is_digit(*p) || 't' == *p || 'f' == *p || 'n' == *p)
				{
					const json_scan scalar = scan_scalar(p);

					if (nullptr == scalar.end)
						return scalar;
					p = scalar.end;
					next = step::after_value;
					break;
				}
				if ('\0' == *p)
					return fail_at("unexpected end of object value", nullptr);
				return fail_at("invalid JSON object value starting character", p);
			case step::after_value:
				// p is past a complete value, or at the closing bracket of an
				// empty container.
				p = json_skip_space(p);
				if (('{' == open.back() && '}' == *p) || ('[' == open.back() && ']' == *p))
				{
					if (nullptr != index)
					{
						index->containers[entries.back()].end = static_cast<uint32_t>(p - top);
						entries.pop_back();
					}
					p++;
					open.pop_back();
					if (open.empty())
						return {p, nullptr, nullptr};
					break;
				}
				if (',' == *p)
				{
					p = json_skip_space(p + 1);
					next = '{' == open.back() ? step::pair : step::value;
					break;
				}
				if ('{' == open.back())
					return fail_at("invalid object format, expected closing character '}'", p);
				return fail_at("invalid array format, expected closing character ']'", p);
		}
	}
}

void report(const json_scan& scan)
{
	if (nullptr == scan.at)
		json_set_error("%s", scan.message);
	else
		json_set_error_at(scan.message, scan.at);
}
}  // namespace

json_scan json_scan_string(const char* p)
{
	for (p++;; p++)
	{
		// Plain content is skipped in one go; what stops the run is looked at.
		p = json_find_byte(p, json_string_stops);

		const unsigned char c = static_cast<unsigned char>(*p);

		if ('"' == c)
			return {p + 1, nullptr, nullptr};

		if ('\\' == c)
		{
			switch (p[1])
			{
				case '"':
				case '/':
				case '\\':
				case 'b':
				case 'f':
				case 'n':
				case 'r':
				case 't':
					p++;
					break;
				case 'u':
					// is_hex() is false for the NUL: a short text stops here.
					if (!is_hex(p[2]) || !is_hex(p[3]) || !is_hex(p[4]) || !is_hex(p[5]))
						return fail_at("invalid escape sequence in string", p);
					p += 5;
					break;
				case '\0':
					return fail_at("invalid escape sequence in string", p);
				default:
					return fail_at("invalid escape sequence in string data", p);
			}
			continue;
		}

		if ('\0' == c)
			return fail_at("unexpected end of string data", nullptr);
		if (c < 0x20)
			return fail_at("invalid control character in string data", p);
	}
}

json_scan json_scan_number(const char* p)
{
	const char* start = p;

	if ('-' == *p)
		p++;

	if (!json_is_digit(*p) || ('0' == *p && json_is_digit(p[1])))
		return fail_at("invalid numeric value format", start);

	while (json_is_digit(*p))
		p++;

	if ('.' == *p)
	{
		for (p++; json_is_digit(*p); p++)
			;
	}

	if ('e' == *p || 'E' == *p)
	{
		p++;
		if ('+' == *p || '-' == *p)
			p++;
		if ('\0' == *p)
			return fail_at("unexpected end of numeric value", nullptr);
		if (!json_is_digit(*p))
			return fail_at("invalid power value of number in E notation", p);
		while (json_is_digit(*p))
			p++;
	}
	return {p, nullptr, nullptr};
}

size_t json_check_syntax(const char* text, orv_json_index* index)
{
	const char* p = json_skip_space(text);

	if ('{' != *p)
	{
		json_set_error_at("invalid object format, expected opening character '{'", p);
		return 0;
	}

	const json_scan object = scan_object(p, index);

	if (nullptr == object.end)
	{
		report(object);
		return 0;
	}

	if (const char* rest = json_skip_space(object.end); '\0' != *rest)
	{
		json_set_error_at("invalid character following JSON object", rest);
		return 0;
	}
	return static_cast<size_t>(object.end - text);
}

size_t orv_json_check_syntax(const char* text)
{
	return json_check_syntax(text, nullptr);
}

int orv_json_parse_text(const char* text, orv_json_span& span)
{
	const char* start = json_skip_space(text);

	if ('\0' == *start)
		return FAIL;

	auto index = std::make_shared<orv_json_index>();
	const size_t length = json_check_syntax(start, index.get());

	if (0 == length)
	{
		char reason[ORV_JSON_ERROR_SIZE];

		memcpy(reason, orv_json_last_error(), sizeof(reason));
		json_set_error("cannot parse as a valid JSON object: %s", reason);
		return FAIL;
	}

	span.start = start;
	span.end = start + length - 1;
	// Offsets past 32 bits were cut while recording, and a text nested too
	// deeply has no entries: such texts go without.
	if (length - 1 <= UINT32_MAX && !index->containers.empty())
	{
		static std::atomic<uint64_t> serials{0};

		index->text = start;
		index->length = length;
		index->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
		span.index = std::move(index);
	}
	else
		span.index.reset();
	return SUCCEED;
}

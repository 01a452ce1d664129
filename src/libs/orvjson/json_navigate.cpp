// Navigation in a validated text: containers, their elements and the pairs
// of objects. Every lookup rescans from the container's start; nothing is
// copied and no tree is built.
#include <cstring>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
// The bracket that closes the one at pos, or nullptr when pos is no opening
// bracket, the text ends first, or the bracket that brings the depth back to
// zero is of the other kind.
const char* find_closing(const char* pos)
{
	if ('{' != *pos && '[' != *pos)
		return nullptr;

	int depth = 0;
	bool in_string = false;

	for (const char* p = pos; '\0' != *p; p++)
	{
		if (in_string)
		{
			if ('\\' == *p)
			{
				if ('\0' == p[1])
					return nullptr;
				p++;
			}
			else if ('"' == *p)
			{
				in_string = false;
			}
			continue;
		}

		switch (*p)
		{
			case '"':
				in_string = true;
				break;
			case '{':
			case '[':
				depth++;
				break;
			case '}':
			case ']':
				if (0 == --depth)
					return ('{' == *pos) == ('}' == *p) ? p : nullptr;
				break;
		}
	}
	return nullptr;
}

// Compares the name of a pair (the string at p) with the wanted one and moves
// p past it. Returns 1 for equal, 0 for different, -1 when the name is
// malformed or does not fit the name buffer, which ends a search.
int compare_name(const char*& p, const char* wanted, size_t wanted_length)
{
	const json_scan scan = json_scan_string(p);

	if (nullptr == scan.end)
		return -1;

	const char* raw = p + 1;
	const size_t raw_length = static_cast<size_t>(scan.end - 1 - raw);

	if (nullptr == memchr(raw, '\\', raw_length))
	{
		// Without escapes the name is its raw bytes: no decoding needed.
		if (raw_length >= ORV_JSON_NAME_SIZE)
			return -1;
		p = scan.end;
		return raw_length == wanted_length && 0 == memcmp(raw, wanted, raw_length) ? 1 : 0;
	}

	char name[ORV_JSON_NAME_SIZE];

	if (nullptr == json_decode_string(p, name, sizeof(name)))
		return -1;
	p = scan.end;
	return 0 == strcmp(name, wanted) ? 1 : 0;
}
}  // namespace

int orv_json_open_span(const char* pos, orv_json_span& span)
{
	if (const char* end = find_closing(pos); nullptr != end)
	{
		span.start = pos;
		span.end = end;
		return SUCCEED;
	}

	json_set_error("Can't open JSON object or array \"%.64s\"", pos);
	return FAIL;
}

const char* orv_json_next_element(const orv_json_span& span, const char* pos)
{
	if (nullptr == pos)
	{
		// A container that holds only whitespace has no element either.
		const char* first = json_skip_space(span.start + 1);

		return first < span.end ? first : nullptr;
	}

	int depth = 0;
	bool in_string = false;

	for (const char* p = pos; p <= span.end && '\0' != *p; p++)
	{
		if (in_string)
		{
			if ('\\' == *p)
			{
				if ('\0' == p[1])
					return nullptr;
				p++;
			}
			else if ('"' == *p)
				in_string = false;
			continue;
		}

		switch (*p)
		{
			case '"':
				in_string = true;
				break;
			case '{':
			case '[':
				depth++;
				break;
			case '}':
			case ']':
				if (0 == depth)
					return nullptr;
				depth--;
				break;
			case ',':
				if (0 == depth)
				{
					const char* next = json_skip_space(p + 1);

					return next < span.end ? next : nullptr;
				}
				break;
		}
	}
	return nullptr;
}

const char* orv_json_find_pair(const orv_json_span& span, const char* name)
{
	const size_t name_length = strlen(name);

	// Each step: the next element must be a name, then a colon, then the value.
	for (const char* p = orv_json_next_element(span, nullptr); nullptr != p && '"' == *p;
			p = orv_json_next_element(span, p))
	{
		const int equal = compare_name(p, name, name_length);

		if (-1 == equal)
			break;

		p = json_skip_space(p);
		if (p >= span.end || ':' != *p)
			break;
		p = json_skip_space(p + 1);

		if (1 == equal)
			return p;
	}

	json_set_error("Can't find pair with name \"%s\"", name);
	return nullptr;
}

int orv_json_span_by_name(const orv_json_span& span, const char* name, orv_json_span& out)
{
	const char* value = orv_json_find_pair(span, name);

	if (nullptr == value)
		return FAIL;
	return orv_json_open_span(value, out);
}

orv_json_type orv_json_value_type(const char* pos)
{
	switch (*pos)
	{
		case '"':
			return orv_json_type::string;
		case '-':
		case '0': case '1': case '2': case '3': case '4':
		case '5': case '6': case '7': case '8': case '9':
			return orv_json_type::number;
		case '[':
			return orv_json_type::array;
		case '{':
			return orv_json_type::object;
		case 'n':
			// Compared letter by letter: a shorter text stops at its NUL.
			if ('u' == pos[1] && 'l' == pos[2] && 'l' == pos[3])
				return orv_json_type::null;
			break;
	}

	json_set_error("Invalid type of JSON value \"%.64s\"", pos);
	return orv_json_type::unknown;
}

// JSON: validation of the input, then a walk of every container of a valid
// text through the navigation operations. Lookups through the parse's index
// must give the same positions as lookups on spans without index.
#include "orvjson.h"
#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bounds the recursion of walk, and so its stack: a container met at depth 64 is still opened and
// compared, but not entered.
constexpr int MAX_DEPTH = 64;

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

const char* skip_blanks(const char* p)
{
	while (' ' == *p || '\t' == *p || '\n' == *p || '\r' == *p)
		p++;
	return p;
}

void walk(const orv_json_span& span, int depth)
{
	// Built from the two pointers alone, so it carries no index. q steps through it in pace with
	// p, and the check at the top of the loop also catches q ending early, as a null q differs
	// from p.
	const orv_json_span plain(span.start, span.end);
	const bool is_object = '{' == *span.start;
	// Holds the member's name first and a scalar value later; the lookups by name must come before
	// the switch, which overwrites it.
	std::vector<char> buf(ORV_JSON_NAME_SIZE);
	int count = 0;
	const char* q = orv_json_next_element(plain, nullptr);

	for (const char* p = orv_json_next_element(span, nullptr); nullptr != p;
			p = orv_json_next_element(span, p), q = orv_json_next_element(plain, q))
	{
		check(p == q);
		check(p > span.start && p < span.end);

		if (++count > 100000)
			break;

		const char* value = p;

		if (is_object)
		{
			int is_null = 0;
			const char* after = orv_json_copy_scalar(p, buf.data(), buf.size(), &is_null);

			if (nullptr == after)
				continue;
			value = skip_blanks(after);
			if (':' != *value)
				continue;
			value = skip_blanks(value + 1);

			// Compared with the other lookup, not with value: in {"a":1,"a":2} both members ask
			// for the same name, so one result cannot be the value of both.
			const char* found = orv_json_find_pair(span, buf.data());

			check(found == orv_json_find_pair(plain, buf.data()));

			char scalar[64];

			(void)orv_json_get_value(span, buf.data(), scalar, sizeof(scalar));

			orv_json_span by_name;

			if (SUCCEED == orv_json_span_by_name(span, buf.data(), by_name))
				check(found == by_name.start);
		}

		switch (orv_json_value_type(value))
		{
			case orv_json_type::array:
			case orv_json_type::object:
			{
				orv_json_span inner, inner_plain;

				if (SUCCEED == orv_json_open_span(span, value, inner))
				{
					check(SUCCEED == orv_json_open_span(value, inner_plain));
					check(inner.end == inner_plain.end);
					if (depth < MAX_DEPTH)
						walk(inner, depth + 1);
				}
				break;
			}
			case orv_json_type::string:
			case orv_json_type::number:
			case orv_json_type::null:
			{
				int is_null = 0;

				(void)orv_json_copy_scalar(value, buf.data(), buf.size(), &is_null);
				break;
			}
			default:
				break;
		}
	}
}

}  // namespace

// Any bytes written as a text value, through a view and as a NUL-ended text
// alike, give the same valid text, whose value reads back as the bytes up to
// their first NUL.
void check_writer(const std::string& text)
{
	// The pair carries its length, so for the bytes a, NUL, b the view is 3 bytes long while
	// c_str() ends after a; both must still write the same.
	const orv_json_text_pair pairs[] = {{"v", text.data(), text.size()}};
	orv_json_writer by_view, by_text;

	orv_json_writer_init(by_view, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_text_object(by_view, "o", pairs);
	orv_json_writer_init(by_text, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_object(by_text, "o");
	orv_json_put_value(by_text, "v", text.c_str(), orv_json_kind::text);
	orv_json_close_level(by_text);
	// Sizes are compared first, so memcmp runs only on equal lengths; the extra byte takes in the
	// terminator.
	check(by_view.size == by_text.size && 0 == memcmp(by_view.buffer, by_text.buffer, by_view.size + 1));

	orv_json_span top, object;

	check(SUCCEED == orv_json_parse_text(by_view.buffer, top));
	check(SUCCEED == orv_json_span_by_name(top, "o", object));

	std::vector<char> value(text.size() + 1);

	check(SUCCEED == orv_json_get_value(object, "v", value.data(), value.size()));
	check(0 == strcmp(text.c_str(), value.data()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);

	const size_t length = orv_json_check_syntax(text.c_str());
	orv_json_span span;

	if (SUCCEED == orv_json_parse_text(text.c_str(), span))
	{
		check(0 != length);
		// The end is the closing brace itself, not one past it: for "{}" it is text + 1 with a
		// size of 2, hence the strict comparison.
		check(span.start >= text.c_str() && span.end < text.c_str() + text.size());
		check('{' == *span.start && '}' == *span.end);
		walk(span, 0);
	}

	// Runs for invalid JSON too, since here the input is only a value to be escaped.
	check_writer(text);
	return 0;
}

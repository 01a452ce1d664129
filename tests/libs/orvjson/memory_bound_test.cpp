// A text from a peer cannot make the parser hold many times its own size:
// the index of a text of nothing but brackets stays a small multiple of the
// text, and lookups in it give the same answers as ever.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{

// Every allocation of this test program goes through the counting operators
// below; only what happens while counting is on is added up.
std::atomic<bool> counting{false};
std::atomic<long long> current{0};
std::atomic<long long> peak{0};

// Room in front of each block for its size, kept to the strictest alignment.
constexpr size_t header = alignof(std::max_align_t);

void* counted_alloc(size_t size)
{
	void* raw = std::malloc(size + header);

	if (nullptr == raw)
		throw std::bad_alloc();

	*static_cast<size_t*>(raw) = size;

	if (counting.load(std::memory_order_relaxed))
	{
		const long long now = current.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
		long long seen = peak.load();

		while (now > seen && !peak.compare_exchange_weak(seen, now))
			;
	}

	return static_cast<char*>(raw) + header;
}

void counted_free(void* block)
{
	if (nullptr == block)
		return;

	void* raw = static_cast<char*>(block) - header;

	if (counting.load(std::memory_order_relaxed))
		current.fetch_sub(static_cast<long long>(*static_cast<size_t*>(raw)));

	std::free(raw);
}

}  // namespace

void* operator new(size_t size)
{
	return counted_alloc(size);
}
void* operator new[](size_t size)
{
	return counted_alloc(size);
}
void operator delete(void* block) noexcept
{
	counted_free(block);
}
void operator delete[](void* block) noexcept
{
	counted_free(block);
}
void operator delete(void* block, size_t) noexcept
{
	counted_free(block);
}
void operator delete[](void* block, size_t) noexcept
{
	counted_free(block);
}

namespace
{

struct nesting_case
{
	const char* name;
	std::string text;
};

std::string repeat(const char* piece, size_t times)
{
	std::string out;

	for (size_t i = 0; i < times; i++)
		out += piece;

	return out;
}

TEST(JsonMemoryBound, ParsingHoldsASmallMultipleOfTheText)
{
	constexpr size_t n = 1 << 20;
	const std::vector<nesting_case> cases = {
		{"nested arrays", "{\"a\":" + repeat("[", n) + repeat("]", n) + ",\"b\":\"x\"}"},
		{"nested objects", "{\"a\":" + repeat("{\"k\":", n) + "1" + repeat("}", n) + ",\"b\":\"x\"}"},
		{"arrays side by side", "{\"a\":[" + repeat("[],", n) + "[]],\"b\":\"x\"}"},
		{"objects side by side", "{\"a\":[" + repeat("{},", n) + "{}],\"b\":\"x\"}"},
		{"deep, then wide", "{\"a\":" + repeat("[", 63) + repeat("[],", n) + "[]" + repeat("]", 63) +
				",\"b\":\"x\"}"},
	};

	for (const nesting_case& c : cases)
	{
		orv_json_span span;

		current = 0;
		peak = 0;
		counting = true;

		const int rc = orv_json_parse_text(c.text.c_str(), span);

		counting = false;

		ASSERT_EQ(SUCCEED, rc) << c.name << ": " << orv_json_last_error();
		// four times the text at most, while parsing and after it
		EXPECT_GE(static_cast<long long>(4 * c.text.size()), peak.load()) << c.name;

		// the text reads as it always did
		char value[8];

		ASSERT_EQ(SUCCEED, orv_json_get_value(span, "b", value, sizeof(value))) << c.name;
		EXPECT_STREQ("x", value) << c.name;
	}
}

}  // namespace

#include "windows_items/netif/growing_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr uint32_t ok = 0, insufficient = 122;

// A table of needed bytes that grows by growth (or doubles) after every call
// that found the buffer too small, as a busy host's connection table does
// between the size query and the read.
struct growing_source
{
	uint32_t needed;
	uint32_t growth;
	bool doubles;
	int calls = 0;

	uint32_t operator()(void* data, uint32_t* size)
	{
		calls++;

		if (*size < needed)
		{
			*size = needed;
			needed = doubles ? 2 * needed : needed + growth;
			return insufficient;
		}

		std::memset(data, 0xab, needed);
		return ok;
	}
};

TEST(GrowingTable, ReadsTablesThatGrowWhileAskedFor)
{
	struct case_t
	{
		uint32_t needed, growth;
		bool doubles;
		int calls;
	} cases[] = {
		{100, 0, false, 1},       // fits the first buffer
		{5000, 0, false, 2},      // asked once for its size
		{5000, 200, false, 2},    // a little growth fits the room to spare
		{5000, 1500, false, 3},   // outgrows the room to spare once
		{4000, 0, true, 8},       // outgrows every attempt
	};

	for (const case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "needed " << c.needed << ", growth " << c.growth);
		growing_source source{c.needed, c.growth, c.doubles};
		std::vector<uint64_t> buffer;

		const uint32_t rc = orv_read_growing_table<uint32_t>(buffer, insufficient, std::ref(source));

		EXPECT_EQ(c.calls, source.calls);

		if (c.calls == orv_growing_table_attempts)
		{
			EXPECT_EQ(insufficient, rc);
			continue;
		}

		ASSERT_EQ(ok, rc);
		ASSERT_GE(buffer.size() * sizeof(uint64_t), source.needed);
		EXPECT_EQ(0xab, reinterpret_cast<const unsigned char*>(buffer.data())[source.needed - 1]);
	}
}

}  // namespace

// The one-entry compile caches: one per operation and per thread.
#include <gtest/gtest.h>

#include <thread>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

constexpr int E = ORV_REG_EXTENDED | ORV_REG_NEWLINE;

// Compilations the calling thread makes while running f.
template <typename F>
unsigned long compilations_during(F f)
{
	unsigned long before = regexp_compilations();

	f();

	return regexp_compilations() - before;
}

TEST(RegexpCache, SamePatternAndFlagsCompileOnce)
{
	EXPECT_EQ(1u, compilations_during([] {
		for (const char* line : {"error 1", "ok", "error 2", "ERROR 3"})
			regexp_find(line, "cache-once-[0-9]|error", E);
	}));

	// the cached expression is the right one, not just any
	EXPECT_NE(nullptr, regexp_find("error", "cache-once-[0-9]|error", E));
	EXPECT_EQ(nullptr, regexp_find("ERROR", "cache-once-[0-9]|error", E));
}

TEST(RegexpCache, OtherFlagsOrPatternRecompile)
{
	regexp_find("x", "cache-flags", E);

	EXPECT_EQ(1u, compilations_during([] { regexp_find("x", "cache-flags", E | ORV_REG_ICASE); }));
	EXPECT_NE(nullptr, regexp_find("CACHE-FLAGS", "cache-flags", E | ORV_REG_ICASE));
	EXPECT_EQ(1u, compilations_during([] { regexp_find("x", "cache-flags", E); }));
	EXPECT_EQ(nullptr, regexp_find("CACHE-FLAGS", "cache-flags", E));
	EXPECT_EQ(1u, compilations_during([] { regexp_find("x", "cache-flagz", E); }));
}

// Alternating between the two operations keeps both expressions cached.
TEST(RegexpCache, FindAndSubstituteHaveTheirOwnCaches)
{
	regexp_find("a", "own-find", E);
	regexp_substitute("b", "own-(sub)", "\\1", E);

	EXPECT_EQ(0u, compilations_during([] {
		for (int i = 0; i < 3; i++)
		{
			EXPECT_NE(nullptr, regexp_find("own-find", "own-find", E));
			EXPECT_EQ("sub", regexp_substitute("own-sub", "own-(sub)", "\\1", E));
		}
	}));

	// with and without a template are different compilations
	EXPECT_EQ(1u, compilations_during([] {
		EXPECT_EQ("own-sub", regexp_substitute("own-sub", "own-(sub)", "", E));
	}));
	EXPECT_EQ(1u, compilations_during([] {
		EXPECT_EQ("sub", regexp_substitute("own-sub", "own-(sub)", "\\1", E));
	}));
}

// A bad pattern leaves the cache empty: it is compiled again on every call,
// and the next good pattern works.
TEST(RegexpCache, BadPatternLeavesCacheEmpty)
{
	regexp_find("x", "bad-cache", E);

	EXPECT_EQ(2u, compilations_during([] {
		EXPECT_EQ(nullptr, regexp_find("(", "(", E));
		EXPECT_EQ(nullptr, regexp_find("(", "(", E));
	}));
	EXPECT_EQ(1u, compilations_during([] {
		EXPECT_NE(nullptr, regexp_find("bad-cache", "bad-cache", E));
		EXPECT_NE(nullptr, regexp_find("bad-cache", "bad-cache", E));
	}));
	EXPECT_EQ(2u, compilations_during([] {
		EXPECT_FALSE(regexp_substitute("(", "(", "\\0", E).has_value());
		EXPECT_FALSE(regexp_substitute("(", "(", "\\0", E).has_value());
	}));
	EXPECT_EQ("bad", regexp_substitute("bad-cache", "(bad)-cache", "\\1", E));
}

// Each thread compiles for itself; a thread's cache does not disturb another.
TEST(RegexpCache, CachesArePerThread)
{
	regexp_find("x", "per-thread", E);

	unsigned long other_thread = 0;
	bool other_found = false;

	std::thread worker([&] {
		other_thread = compilations_during([&] {
			other_found = nullptr != regexp_find("per-thread", "per-thread", E);
			regexp_find("y", "per-thread", E);
			regexp_find("z", "something-else", E);
		});
	});
	worker.join();

	EXPECT_TRUE(other_found);
	EXPECT_EQ(2u, other_thread);
	EXPECT_EQ(0u, compilations_during([] { regexp_find("x", "per-thread", E); }));
}

}  // namespace

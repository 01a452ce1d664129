// Thread kinds by start position and the thread limit.
#include <gtest/gtest.h>

#include "agent_threads.h"
#include "orvcommon.h"
#include "orvsys.h"

namespace
{
// Checks how a start position, counted from 1, maps to a kind of thread and a number within that
// kind, and how many threads are allowed. The collector comes first, then the listeners, then one
// active-checks thread for each server. With 3 listeners and 2 servers, position 5 is therefore
// the first active-checks thread and 7 is out of range.
struct kind_case
{
	int server_num;
	int start_agents;
	std::size_t servers;
	int rc;
	unsigned char kind;
	int process_num;
};

class ThreadKinds : public ::testing::TestWithParam<kind_case>
{
};

TEST_P(ThreadKinds, ByServerNumber)
{
	const kind_case& c = GetParam();
	unsigned char kind = 0;
	// No accepted row expects -1, so a call that succeeds without setting the number is noticed.
	int process_num = -1;

	ASSERT_EQ(c.rc, thread_kind_by_number(c.server_num, c.start_agents, c.servers, kind, process_num));

	if (SUCCEED == c.rc)
	{
		EXPECT_EQ(c.kind, kind);
		EXPECT_EQ(c.process_num, process_num);
	}
}

constexpr unsigned char C = ORV_THREAD_COLLECTOR, L = ORV_THREAD_LISTENER, A = ORV_THREAD_ACTIVE_CHECKS;

// The mapping does not apply the thread limit: 100 listeners and 64 servers are mapped up to
// position 1 + 100 + 64 = 165, though the limit test below refuses that setup.
INSTANTIATE_TEST_SUITE_P(AgentThreads, ThreadKinds,
		::testing::Values(
				kind_case{0, 3, 2, FAIL, 0, 0},
				kind_case{-1, 3, 2, FAIL, 0, 0},
				kind_case{1, 3, 2, SUCCEED, C, 1},
				kind_case{2, 3, 2, SUCCEED, L, 1},
				kind_case{4, 3, 2, SUCCEED, L, 3},
				kind_case{5, 3, 2, SUCCEED, A, 1},
				kind_case{6, 3, 2, SUCCEED, A, 2},
				kind_case{7, 3, 2, FAIL, 0, 0},
				// No listeners: the active-checks threads follow the collector.
				kind_case{2, 0, 2, SUCCEED, A, 1},
				kind_case{3, 0, 2, SUCCEED, A, 2},
				kind_case{4, 0, 2, FAIL, 0, 0},
				// No active servers.
				kind_case{4, 3, 0, SUCCEED, L, 3},
				kind_case{5, 3, 0, FAIL, 0, 0},
				kind_case{2, 0, 0, FAIL, 0, 0},
				kind_case{64, 63, 0, SUCCEED, L, 63},
				kind_case{101, 100, 64, SUCCEED, L, 100},
				kind_case{165, 100, 64, SUCCEED, A, 64}));

TEST(AgentThreads, KindNames)
{
	EXPECT_STREQ("collector", thread_kind_name(ORV_THREAD_COLLECTOR));
	EXPECT_STREQ("listener", thread_kind_name(ORV_THREAD_LISTENER));
	EXPECT_STREQ("active checks", thread_kind_name(ORV_THREAD_ACTIVE_CHECKS));
}

TEST(AgentThreads, CountAgainstTheLimit)
{
	// Listeners and servers share one allowance of 63: 3 + 60 passes and 3 + 61 does not.
	const struct
	{
		int start_agents;
		std::size_t servers;
		bool allowed;
	} cases[] = {{63, 0, true}, {0, 63, true}, {3, 60, true}, {64, 0, false}, {100, 64, false}, {3, 61, false}};

	for (const auto& c : cases)
	{
		EXPECT_EQ(c.allowed, ORV_MAX_AGENT_THREADS >= agent_thread_count(c.start_agents, c.servers))
				<< c.start_agents << " listeners, " << c.servers << " servers";
	}
}
}  // namespace

// The agent's example configuration lists exactly the parameters the agent
// accepts, each with a value its parser takes.
#include <gtest/gtest.h>

#include "agent_config.h"
#include "example_config.h"

TEST(ExampleConfiguration, AgentFileListsEveryParameterOfTheAgent)
{
	agent_config cfg;
	const std::vector<cfg_parameter> table = agent_parameter_table(cfg);

	expect_example_covers_table("orvane_duvure.conf", table);
	EXPECT_TRUE(read_example_config("orvane_duvure.conf").names.contains("Include"));
}

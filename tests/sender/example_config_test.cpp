// The sender's example configuration lists exactly the parameters the sender
// takes from a file, each with a value its parser takes.
#include <gtest/gtest.h>

#include "example_config.h"
#include "sender_config.h"

TEST(ExampleConfiguration, SenderFileListsEveryParameterOfTheSender)
{
	sender_config_values values;
	const std::vector<cfg_parameter> table = sender_parameter_table(values);

	expect_example_covers_table("orvane_sender.conf", table);
}

/*
 * Checks that a code with no system message gives its own number and that of the failed lookup.
 */
#include "orvsys.h"

#include <gtest/gtest.h>

#include <regex>

TEST(ErrorTextWindows, CodeWithoutSystemTextNamesTheLookupError)
{
	std::string text = orv_system_error_text(0x2AFFFFFF);

	EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[0x2AFFFFFF\] unable to find message text \[0x[0-9A-F]{8}\])")))
			<< text;
}

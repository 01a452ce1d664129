/*
 * Checks the form of the texts for errno values, system codes and codes looked up in a named
 * module, and that a returned buffer is not overwritten by another thread.
 */
#include "orvcommon.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <thread>

TEST(ErrorText, ErrnoTextIsNumberAndCLibraryText)
{
	EXPECT_EQ(orv_format("[%d] %s", ENOENT, std::strerror(ENOENT)), orv_errno_text(ENOENT));
}

TEST(ErrorText, BuffersBelongToTheCallingThread)
{
	const char* errno_text = orv_errno_text(ENOENT);
	// The copies keep the text as it was before the other thread asks for different codes, so a
	// shared buffer would show up as a difference.
	std::string errno_copy = errno_text;
	const char* system_text = orv_system_error_text(2);
	std::string system_copy = system_text;

	std::thread other([]() {
		orv_errno_text(EACCES);
		orv_system_error_text(5);
	});
	other.join();

	EXPECT_EQ(errno_copy, errno_text);
	EXPECT_EQ(system_copy, system_text);
}

TEST(ErrorText, SystemTextHasHexCodeAndNoTrailingLineEnd)
{
	std::string text = orv_system_error_text(2);

	// The pattern wants a non-space at both ends of the message, so a line end left at its tail
	// fails the match.
	EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[0x00000002\] \S(.*\S)?)"))) << text;
}

TEST(ErrorText, ModuleWithoutTheMessageGivesTheNotFoundForm)
{
	std::string text = orv_module_error_text(0xC0000BB8, "ORV_NO_SUCH_MODULE.DLL");

	EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[0xC0000BB8\] unable to find message text: \[0x[0-9A-F]{8}\] .+)")))
			<< text;
}

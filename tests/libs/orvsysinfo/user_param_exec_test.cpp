// User parameters that run their commands: refused arguments never reach the
// command interpreter; allowed ones run.
#include "sysinfo_fixture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
constexpr const char* unsafe_message =
		"Special characters \"\\, ', \", `, *, ?, [, ], {, }, ~, $, !, &, ;, (, ), <, >, |, #, @, %, ^, 0x0a\" are not "
		"allowed in the parameters.";

class user_param_exec : public empty_table
{
protected:
	void SetUp() override
	{
		empty_table::SetUp();
		orv_metric_settings().timeout = 30;
		dir_ = std::filesystem::temp_directory_path() /
				("orvup_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
		std::filesystem::create_directory(dir_);
		reached_ = (dir_ / "reached").string();
	}

	void TearDown() override
	{
		std::error_code ec;
		std::filesystem::remove_all(dir_, ec);
		empty_table::TearDown();
	}

	// u[*] writes its first argument to a file, so any argument that reached
	// the command interpreter leaves that file behind.
	void add_probe()
	{
		std::string message;
		const std::string value = "u[*],echo $1> \"" + reached_ + "\"";
		ASSERT_EQ(SUCCEED, orv_user_param_add_value(value.c_str(), message)) << message;
	}

	bool reached() const
	{
		std::error_code ec;
		return std::filesystem::exists(reached_, ec);
	}

	std::filesystem::path dir_;
	std::string reached_;
};

TEST_F(user_param_exec, each_unsafe_character_is_refused_before_the_shell)
{
	add_probe();

	for (char c : std::string("\\'\"`*?[]{}~$!&;()<>|#@%^\n"))
	{
		// The argument is quoted in the key; a double quote is escaped there.
		const std::string key = std::string("u[\"a") + ('"' == c ? "\\\"" : std::string(1, c)) + "b\"]";
		SCOPED_TRACE("character " + std::to_string(static_cast<int>(c)));
		orv_metric_result result;

		EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item(key.c_str(), 0, result));
		EXPECT_EQ(unsafe_message, result.message);
		EXPECT_FALSE(reached()) << "the argument reached the command interpreter";
	}

	// The probe itself works: a harmless argument runs the command.
	orv_metric_result result;
	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[harmless]", 0, result)) << result.message;
	EXPECT_EQ(RESULT_TEXT, result.present);
	EXPECT_EQ("", result.text_value);
	EXPECT_TRUE(reached());
}

TEST_F(user_param_exec, output_becomes_the_trimmed_text)
{
	std::string message;
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u[*],echo x$1x$2", message)) << message;
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("plain,echo  42.000 ", message)) << message;
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[a]", 0, result)) << result.message;
	EXPECT_EQ("xax", result.text_value);

	// Read as unsigned, blanks and the zero fraction do not count.
	ASSERT_EQ(SUCCEED, orv_dispatch_item("plain", 0, result)) << result.message;
	ASSERT_NE(nullptr, orv_result_get_uint(result));
	EXPECT_EQ(42u, *orv_result_get_uint(result));
}

// Percent and caret are refused by default; with UnsafeUserParameters=1 they
// reach the command.
TEST_F(user_param_exec, percent_and_caret_need_unsafe_parameters)
{
	std::string message;
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u[*],echo $1", message)) << message;
	orv_metric_result result;

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("u[50%]", 0, result));
	EXPECT_EQ(unsafe_message, result.message);

	orv_metric_settings().unsafe_user_parameters = 1;
	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[50%]", 0, result)) << result.message;
	EXPECT_EQ("50%", result.text_value);
}

TEST_F(user_param_exec, failing_command_gives_its_reason)
{
	std::string message;
	orv_metric_settings().timeout = 1;
#ifdef _WIN32
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("slow,ping -n 30 127.0.0.1", message)) << message;
#else
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("slow,sleep 30", message)) << message;
#endif
	orv_metric_result result;

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("slow", 0, result));
	EXPECT_EQ("Timeout while executing a shell script.", result.message);
}
}  // namespace

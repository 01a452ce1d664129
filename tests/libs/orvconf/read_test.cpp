// Reading whole files: value types, repeated parameters, comments, line
// limits, includes, strictness, mandatory parameters and every error message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cfg_internal.h"
#include "conf_test_util.h"
#include "orvcommon.h"

namespace {

using conf_test::SEP;

// Runs cfg_read_file over small files written into the test's own directory and checks either the
// stored values or the exact error text. A parameter table points into a values object, the reader
// fills that object, and the test compares it with an expected one. Most tests loop over case
// tables, writing the files of each case just before reading them. The fixture functions join
// these steps: write_files gives the path, then read or read_failure gives the outcome.
struct values
{
	int ival = 0;
	// The default 0 lies outside the permitted 1 to 30, so it can only mean that nothing was
	// stored.
	int ranged = 0;
	// An optional tells a parameter that was never set from one set to an empty text.
	std::optional<std::string> str;
	std::optional<std::string> list;
	std::vector<std::string> multi;
	uint64_t big = 0;

	// Comparing every member also catches a parameter that changed although its case did not name
	// it.
	bool operator==(const values&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of values.
// Quotes keep an empty string distinct from "unset".
void PrintTo(const values& v, std::ostream* os)
{
	*os << "{ival=" << v.ival << " ranged=" << v.ranged << " str=" << (v.str ? "'" + *v.str + "'" : "unset")
			<< " list=" << (v.list ? "'" + *v.list + "'" : "unset") << " multi=" << testing::PrintToString(v.multi)
			<< " big=" << v.big << "}";
}

// The rows hold pointers into v, which must outlive the table. The last two numbers are the
// minimum and maximum; a pair of zeros sets no range, as Int=42 is accepted below.
std::vector<cfg_parameter> table_of(values& v)
{
	return {
		{"Int", &v.ival, TYPE_INT, PARM_OPT, 0, 0},
		{"Ranged", &v.ranged, TYPE_INT, PARM_OPT, 1, 30},
		{"Str", &v.str, TYPE_STRING, PARM_OPT, 0, 0},
		{"List", &v.list, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"Multi", &v.multi, TYPE_MULTISTRING, PARM_OPT, 0, 0},
		{"Big", &v.big, TYPE_UINT64, PARM_OPT, 0, 0},
		{"Ignored", nullptr, TYPE_IGNORED, PARM_OPT, 0, 0},
	};
}

// Files of one case, the first one being read; texts go through expand().
using file_list = std::vector<std::pair<std::string, std::string>>;

class cfg_read : public conf_test::conf_dir_test
{
protected:
	// Writes the files and returns the path of the first.
	std::string write_files(const file_list& files) const
	{
		std::string first;

		for (const auto& [name, content] : files)
		{
			const std::string path = write_file(name, content);

			// The later files are ones the first may include, so only the first path is handed to
			// the reader.
			if (first.empty())
				first = path;
		}

		return first;
	}

	// A failed read is reported with its message but does not stop the test; the caller still gets
	// whatever was stored.
	values read(const std::string& path, int strictness = ORV_CFG_STRICT)
	{
		values v;
		std::string error;

		EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), table_of(v), ORV_CFG_FILE_REQUIRED, strictness, error))
				<< error;
		return v;
	}

	// The read must fail; returns its message.
	static std::string failure_of(const std::string& path, std::span<const cfg_parameter> table,
			int requirement = ORV_CFG_FILE_REQUIRED)
	{
		std::string error;

		EXPECT_EQ(FAIL, cfg_read_file(path.c_str(), table, requirement, ORV_CFG_STRICT, error));
		return error;
	}

	// Only the message matters here, so the values stored before the error are discarded.
	std::string read_failure(const std::string& path)
	{
		values v;
		return failure_of(path, table_of(v));
	}
};

// The 4 bytes of "Str=" and 2044 of value make exactly 2048, the longest line accepted, line end
// not counted.
const std::string LINE_2048 = "Str=" + std::string(2044, 'x');

struct good_case
{
	const char* title;
	file_list files;
	// A plain function pointer suffices because the lambdas capture nothing.
	void (*expect)(values&);  // sets the expected values on top of the defaults
	int strictness = ORV_CFG_STRICT;
};

TEST_F(cfg_read, good_files)
{
	const good_case cases[] = {
		{"every type",
			{{"main.conf", "Int=42\nRanged=30\nStr=hello world\nList= a , b ,\tc \nMulti=one\nMulti=two\n"
					"Big=18446744073709551615\n"}},
			[](values& v) {
				v.ival = 42;
				// 30 is the upper bound itself, which shows that the range is inclusive.
				v.ranged = 30;
				v.str = "hello world";
				// Blanks and tabs around each element are removed, and the elements are joined
				// again with bare commas.
				v.list = "a,b,c";
				v.multi = {"one", "two"};
				v.big = UINT64_MAX;
			}},
		{"suffixes and limits", {{"main.conf", "Int=3K\nBig=16777215T\nRanged=007\n"}},
			[](values& v) {
				// K multiplies by 1024, so 3K is 3072.
				v.ival = 3072;
				// Leading zeros do not switch to octal.
				v.ranged = 7;
				// T multiplies by 2^40. 16777215 is 2^24 - 1, so this is the largest T value that
				// 64 bits hold; one more is rejected in the bad cases.
				v.big = 16777215ull << 40;
			}},
		{"int upper end", {{"main.conf", "Int=2147483647\nRanged=1"}},
			[](values& v) {
				// This is 2^31 - 1, the largest value of a 32-bit int. The file also ends without
				// a line end after Ranged=1.
				v.ival = 2147483647;
				v.ranged = 1;
			}},
		{"suffixes M and G", {{"main.conf", "Int=1G\nBig=5M\n"}},
			[](values& v) {
				v.ival = 1 << 30;
				// 5M is 5 * 1048576, or 5242880.
				v.big = 5 << 20;
			}},
		{"last occurrence wins",
			{{"main.conf", "Str=one\nInt=1\nList=a\nBig=1\nStr=two\nInt=2\nList=b , c\nBig=2\n"}},
			[](values& v) {
				// A repeated single-valued parameter replaces the earlier value, a list included;
				// only the multistring type collects its occurrences.
				v.ival = 2;
				v.str = "two";
				v.list = "b,c";
				v.big = 2;
			}},
		{"empty value is set, absent stays unset", {{"main.conf", "Str=\n"}}, [](values& v) { v.str = ""; }},
		{"empty list elements stay", {{"main.conf", "List= a ,, b ,"}}, [](values& v) { v.list = "a,,b,"; }},
		{"hash inside a value", {{"main.conf", "Str=value # not a comment\nList=a#1, b\nMulti=#x\n"}},
			[](values& v) {
				// A hash starts a comment only as the first non-blank character of a line.
				v.str = "value # not a comment";
				v.list = "a#1,b";
				v.multi = {"#x"};
			}},
		{"comments, blank lines and blanks",
			{{"main.conf", "# comment\n   # indented comment\n\n \t \n  Str \t=  x  y \t\r\nInt\t=\t5\r\n"
					"Multi==v=\nMulti=\n"}},
			[](values& v) {
				v.ival = 5;
				// Blanks around the name and the value go, along with the CR, but the two inside
				// the value stay.
				v.str = "x  y";
				// The first equals sign separates name from value, so "Multi==v=" gives "=v=". An
				// empty value still adds an element.
				v.multi = {"=v=", ""};
			}},
		{"include read at its place",
			{{"main.conf", "Multi=1\nStr=main\nInclude={dir}{/}inc.conf\nMulti=4\nInt=9\n"},
				{"inc.conf", "Multi=2\nStr=inc\nInt=1\nInclude = {dir}{/}inc2.conf\n"},
				{"inc2.conf", "Multi=3\n"}},
			[](values& v) {
				// The included Int=1 is read first and then replaced by the 9 that follows in the
				// main file.
				v.ival = 9;
				// The include comes after Str=main, so its value is the later one and wins.
				v.str = "inc";
				// The numbers run in reading order: each included file is read completely before
				// the line after its Include.
				v.multi = {"1", "2", "3", "4"};
			}},
		{"unknown parameter ignored when not strict", {{"main.conf", "Other=1\nint=2\nInt=3\n"}},
			[](values& v) { v.ival = 3; }, ORV_CFG_NOT_STRICT},
		{"line of 2048 bytes", {{"main.conf", LINE_2048 + "\nInt=1\n"}},
			[](values& v) {
				v.ival = 1;
				// Skips the 4 bytes of "Str=", leaving the 2044 of the value.
				v.str = LINE_2048.substr(4);
			}},
		{"line of 2048 bytes with CR LF", {{"main.conf", LINE_2048 + "\r\nInt=1\r\n"}},
			[](values& v) {
				// Neither byte of the CR LF pair counts towards the limit.
				v.ival = 1;
				v.str = LINE_2048.substr(4);
			}},
		{"last line of 2048 bytes without line end", {{"main.conf", "Int=1\n" + LINE_2048}},
			[](values& v) {
				v.ival = 1;
				v.str = LINE_2048.substr(4);
			}},
		{"empty file", {{"main.conf", ""}}, [](values&) {}},
		{"ignored parameter takes any value, repeated, and changes nothing",
			{{"main.conf", "Ignored=LOG_USER\nIgnored=\nInt=1\nIgnored=x=y,z\n"}}, [](values& v) { v.ival = 1; }},
	};

	for (const good_case& c : cases)
	{
		SCOPED_TRACE(c.title);

		// Starting from the defaults, a case states only what its files change.
		values expected;

		c.expect(expected);
		// Files of earlier cases stay in the directory, but a case reads only its first file and
		// what that includes.
		EXPECT_EQ(expected, read(write_files(c.files), c.strictness));
	}
}

// Both rows receive the same line, each converted by its own type: the string keeps its inner
// blanks, the list loses them.
TEST_F(cfg_read, table_naming_a_parameter_twice_fills_both)
{
	std::optional<std::string> first, second;
	const cfg_parameter table[] = {
		{"Str", &first, TYPE_STRING, PARM_OPT, 0, 0},
		{"Str", &second, TYPE_STRING_LIST, PARM_OPT, 0, 0},
	};

	const std::string path = write_file("main.conf", "Str= a , b\n");

	std::string error;
	EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), table, ORV_CFG_FILE_REQUIRED, ORV_CFG_STRICT, error));
	EXPECT_EQ("a , b", first);
	EXPECT_EQ("a,b", second);
}

struct bad_case
{
	const char* title;
	file_list files;
	// {dir} and {/} are also replaced, which lets a message name an included file.
	const char* message;  // {main} is the first file's path
};

class cfg_read_bad : public cfg_read
{
protected:
	// Each case must fail with exactly its message.
	void expect_failures(std::span<const bad_case> cases)
	{
		for (const bad_case& c : cases)
		{
			SCOPED_TRACE(c.title);

			const std::string path = write_files(c.files);
			std::string message = expand(c.message);

			// {main} is replaced separately because the path is known only after the files are
			// written.
			conf_test::replace_all(message, "{main}", path);
			EXPECT_EQ(message, read_failure(path));
		}
	}
};

TEST_F(cfg_read_bad, values)
{
	// Several cases sit one step past a limit: 31 and 0 around the range 1 to 30, 2147483648 for
	// an int, and 2G, which is the same number. 3K is 3072 once multiplied, so the range applies
	// after the suffix. 16777216T is 2^24 * 2^40 = 2^64, one more than 64 bits hold.
	const bad_case cases[] = {
		{"not a number", {{"main.conf", "Int=abc\n"}}, "wrong value of \"Int\" in config file \"{main}\", line 1"},
		{"suffix and range, after comment and blank",
			{{"main.conf", "# c\n\nRanged=3K\n"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 3"},
		{"lower-case suffix", {{"main.conf", "Ranged=2k"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"suffix alone", {{"main.conf", "Ranged=K"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"above maximum", {{"main.conf", "Ranged=31"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"below minimum", {{"main.conf", "Ranged=0"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"empty number", {{"main.conf", "Ranged="}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"sign", {{"main.conf", "Ranged=+5"}}, "wrong value of \"Ranged\" in config file \"{main}\", line 1"},
		{"negative", {{"main.conf", "Int=-1"}}, "wrong value of \"Int\" in config file \"{main}\", line 1"},
		{"inner blank", {{"main.conf", "Int=1 0"}}, "wrong value of \"Int\" in config file \"{main}\", line 1"},
		{"more than an int holds", {{"main.conf", "Int=2147483648"}},
			"wrong value of \"Int\" in config file \"{main}\", line 1"},
		{"suffix beyond an int", {{"main.conf", "Int=2G"}}, "wrong value of \"Int\" in config file \"{main}\", line 1"},
		{"more than 64 bits", {{"main.conf", "Big=18446744073709551616"}},
			"wrong value of \"Big\" in config file \"{main}\", line 1"},
		{"suffix overflows 64 bits", {{"main.conf", "Big=16777216T"}},
			"wrong value of \"Big\" in config file \"{main}\", line 1"},
	};

	expect_failures(cases);
}

TEST_F(cfg_read_bad, lines_and_includes)
{
	const bad_case cases[] = {
		{"no equals sign, line count with comments",
			{{"main.conf", "Str=ok\n  # c\n\nnot a parameter \n"}},
			"invalid entry \"not a parameter\" (not following \"parameter=value\" notation) in config file "
			"\"{main}\", line 4"},
		{"unknown parameter", {{"main.conf", "Int=1\nUnknown = 1\n"}},
			"unknown parameter \"Unknown\" in config file \"{main}\", line 2"},
		{"names are case-sensitive", {{"main.conf", "int=1\n"}},
			"unknown parameter \"int\" in config file \"{main}\", line 1"},
		{"empty name", {{"main.conf", " =1\n"}}, "unknown parameter \"\" in config file \"{main}\", line 1"},
		{"not UTF-8", {{"main.conf", "# caf\xe9\nStr=caf\xe9 \n"}},
			"non-UTF-8 character at line 2 \"Str=caf\xe9\" in config file \"{main}\""},
		{"line of 2049 bytes", {{"main.conf", "Int=1\n" + LINE_2048 + "y\nInt=2\n"}},
			"line 2 exceeds 2048 byte length limit in config file \"{main}\""},
		{"line of 2049 bytes ending the file", {{"main.conf", LINE_2048 + "y"}},
			"line 1 exceeds 2048 byte length limit in config file \"{main}\""},
		{"long line with a CR where its end would be", {{"main.conf", LINE_2048 + "\rInt=5\n"}},
			"line 1 exceeds 2048 byte length limit in config file \"{main}\""},
		{"error inside an included file",
			{{"main.conf", "Int=1\nInclude={dir}{/}inc.conf\n"}, {"inc.conf", "\nInt=x\n"}},
			"wrong value of \"Int\" in config file \"{dir}{/}inc.conf\", line 2"},
		{"unknown parameter inside an included file",
			{{"main.conf", "Include={dir}{/}inc.conf\n"}, {"inc.conf", "Other=1\n"}},
			"unknown parameter \"Other\" in config file \"{dir}{/}inc.conf\", line 1"},
		{"include pattern without directory", {{"main.conf", "Include=inc*.conf\n"}},
			"inc*.conf: path should be absolute"},
		{"include pattern not last", {{"main.conf", "Include={dir}{/}a*{/}b.conf\n"}},
			"{dir}{/}a*{/}b.conf: glob pattern should be the last component of the path"},
		{"include of a missing file", {{"main.conf", "Include={dir}{/}missing.conf\n"}},
			"{dir}{/}missing.conf: No such file or directory"},
		{"include pattern under a file", {{"main.conf", "Include={dir}{/}main.conf{/}*.conf\n"}},
			"{dir}{/}main.conf{/}*.conf: base path is not a directory"},
		{"include directory form of a file", {{"main.conf", "Include={dir}{/}main.conf{/}\n"}},
			"{dir}{/}main.conf{/}: base path is not a directory"},
		{"file including itself", {{"main.conf", "Multi=x\nInclude={dir}{/}main.conf\n"}},
			"Recursion detected! Skipped processing of '{dir}{/}main.conf'."},
	};

	expect_failures(cases);
}

TEST_F(cfg_read, nesting_limit_is_ten_files)
{
	// f1 includes f2 and so on; every file adds its number.
	const auto write_chain = [this](int files) {
		for (int i = 1; i <= files; i++)
		{
			std::string text = "Multi=" + std::to_string(i) + "\n";

			// The last file gets no Include, so the chain stops at the requested length.
			if (i < files)
				text += "Include={dir}{/}f" + std::to_string(i + 1) + ".conf\n";
			write_file("f" + std::to_string(i) + ".conf", text);
		}
		return path_of("f1.conf");
	};

	// The limit counts the top-level file: f1 to f10 are all read, and their order shows the
	// nesting.
	EXPECT_THAT(read(write_chain(10)).multi,
			testing::ElementsAre("1", "2", "3", "4", "5", "6", "7", "8", "9", "10"));
	// The longer chain rewrites f10 so that it includes f11. The message names f11, the file
	// refused, not the one that includes it.
	EXPECT_EQ("Recursion detected! Skipped processing of '" + path_of("f11.conf") + "'.",
			read_failure(write_chain(11)));
}

TEST_F(cfg_read, directory_include)
{
	write_file("inc.d/a.conf", "Multi=a\n");
	// The upper-case name must match "*.conf" and "b*", so pattern matching ignores case on every
	// platform.
	write_file("inc.d/B.CONF", "Multi=b\n");
	write_file("inc.d/c.txt", "Multi=c\n");
	write_file("inc.d/sub.conf/d.conf", "Multi=d\n");  // a directory: never read
	// A directory whose name fits the pattern is skipped, and including it directly reads nothing
	// without an error.
	make_dir("inc.d/empty.conf");

	struct dir_case
	{
		const char* include;
		std::vector<std::string> expected;  // in any order: the system's listing order
	};

	// Without a pattern every regular file of the directory is taken, c.txt too, whether or not
	// separators follow its name. A pattern that matches nothing is no error.
	const dir_case cases[] = {
		{"{dir}{/}inc.d{/}*.conf", {"a", "b"}},
		{"{dir}{/}inc.d{/}*.CoNf", {"a", "b"}},
		{"{dir}{/}inc.d{/}b*", {"b"}},
		{"{dir}{/}inc.d{/}", {"a", "b", "c"}},
		{"{dir}{/}inc.d{/}{/}", {"a", "b", "c"}},
		{"{dir}{/}inc.d", {"a", "b", "c"}},
		{"{dir}{/}inc.d{/}*.none", {}},
		{"{dir}{/}inc.d{/}empty.conf{/}", {}},
	};

	for (const dir_case& c : cases)
	{
		SCOPED_TRACE(c.include);

		// The first and last values frame the include: they show that its files are read between
		// them and that reading goes on afterwards.
		const std::string path = write_file("main.conf", std::string("Multi=first\nInclude=") + c.include +
				"\nMulti=last\n");
		const std::vector<std::string> multi = read(path).multi;

		// Must be an ASSERT, which leaves the test: with fewer than two elements, the front, back
		// and inner range used below would be invalid.
		ASSERT_GE(multi.size(), 2u);
		EXPECT_EQ("first", multi.front());
		EXPECT_EQ("last", multi.back());
		EXPECT_THAT(std::vector<std::string>(multi.begin() + 1, multi.end() - 1),
				testing::UnorderedElementsAreArray(c.expected));
	}
}

TEST_F(cfg_read, error_in_a_directory_include_stops_the_reading)
{
	write_file("inc.d/bad.conf", "Int=1\nRanged=99\n");
	const std::string path = write_file("main.conf", "Include={dir}{/}inc.d{/}*.conf\n");

	EXPECT_EQ("wrong value of \"Ranged\" in config file \"" + path_of("inc.d/bad.conf") + "\", line 2",
			read_failure(path));
}

TEST_F(cfg_read, missing_file)
{
	const std::string path = path_of("missing.conf");
	values v;

	// 7 differs from the default 0, so the check also notices a reader that resets the values when
	// the file is absent.
	v.ival = 7;
	std::string error;
	EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), table_of(v), ORV_CFG_FILE_OPTIONAL, ORV_CFG_STRICT, error));
	EXPECT_EQ(7, v.ival);

	EXPECT_EQ("cannot open config file \"" + path + "\": No such file or directory",
			failure_of(path, table_of(v)));
}

// The optional flag covers the top-level file only; a missing include still fails, with the
// message used under a required file.
TEST_F(cfg_read, included_files_are_required_even_under_an_optional_file)
{
	const std::string path = write_file("main.conf", "Include={dir}{/}missing.conf\n");
	values v;

	EXPECT_EQ(path_of("missing.conf") + ": No such file or directory",
			failure_of(path, table_of(v), ORV_CFG_FILE_OPTIONAL));
}

TEST_F(cfg_read, top_level_directory_cannot_be_opened_as_a_file)
{
	values v;

	// The reason after the colon is left out of the comparison.
	EXPECT_THAT(failure_of(dir(), table_of(v)), testing::StartsWith("cannot open config file \"" + dir() + "\": "));
}

struct mandatory_values
{
	// Zero is what the mandatory check takes as unset, since an int has no separate unset state.
	int number = 0;
	std::optional<std::string> text;
	std::optional<std::string> list;
};

std::vector<cfg_parameter> mandatory_table(mandatory_values& v)
{
	return {
		{"Number", &v.number, TYPE_INT, PARM_MAND, 0, 100},
		{"Text", &v.text, TYPE_STRING, PARM_MAND, 0, 0},
		{"List", &v.list, TYPE_STRING_LIST, PARM_MAND, 0, 0},
	};
}

TEST_F(cfg_read, mandatory_parameters)
{
	struct mandatory_case
	{
		const char* title;
		file_list files;
		const char* message;  // nullptr: accepted
	};

	// Empty Text and List count as set, unlike a zero Number. The check waits until the includes
	// are read, and its message names the top-level file.
	const mandatory_case cases[] = {
		{"all set", {{"main.conf", "Number=1\nText=\nList=\n"}}, nullptr},
		{"set only in an included file: checked once everything is read",
			{{"main.conf", "Include={dir}{/}inc.conf\nText=t\n"}, {"inc.conf", "Number=5\nList=l\n"}}, nullptr},
		{"integer unset", {{"main.conf", "Text=t\nList=l\n"}}, "missing mandatory parameter \"Number\" in config file \"{main}\""},
		{"integer zero counts as unset", {{"main.conf", "Number=0\nText=t\nList=l\n"}},
			"missing mandatory parameter \"Number\" in config file \"{main}\""},
		{"text unset", {{"main.conf", "Number=1\nList=l\n"}}, "missing mandatory parameter \"Text\" in config file \"{main}\""},
		{"list unset", {{"main.conf", "Number=1\nText=t\n"}}, "missing mandatory parameter \"List\" in config file \"{main}\""},
	};

	for (const mandatory_case& c : cases)
	{
		SCOPED_TRACE(c.title);

		const std::string path = write_files(c.files);
		// A new object for each case, so that nothing set by an earlier one can satisfy the
		// mandatory check.
		mandatory_values v;

		if (nullptr == c.message)
		{
			std::string error;
			EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), mandatory_table(v), ORV_CFG_FILE_REQUIRED, ORV_CFG_STRICT,
					error)) << error;
			continue;
		}

		std::string message = c.message;

		conf_test::replace_all(message, "{main}", path);
		EXPECT_EQ(message, failure_of(path, mandatory_table(v)));
	}

	// An optional file that does not exist leaves the defaults and checks nothing.
	mandatory_values v;
	std::string error;
	// Succeeds with all three parameters unset, because no file was read.
	EXPECT_EQ(SUCCEED, cfg_read_file(path_of("missing.conf").c_str(), mandatory_table(v), ORV_CFG_FILE_OPTIONAL,
			ORV_CFG_STRICT, error));
}

TEST_F(cfg_read, destination_not_fitting_its_type_is_an_internal_error)
{
	int number = 0;
	std::optional<std::string> text;
	// Each row breaks one rule: a string type pointing at an int, a string type without a
	// destination, an ignored type with one, and an ignored type marked mandatory.
	const cfg_parameter rows[] = {
		{"Text", &number, TYPE_STRING, PARM_OPT, 0, 0},
		{"Text", nullptr, TYPE_STRING, PARM_OPT, 0, 0},
		{"Ignored", &text, TYPE_IGNORED, PARM_OPT, 0, 0},
		// nothing is kept, so nothing could be found missing
		{"Ignored", nullptr, TYPE_IGNORED, PARM_MAND, 0, 0},
	};
	// The file is empty, so the error must come from checking the table, not from storing a value.
	const std::string path = write_file("main.conf", "");

	for (const cfg_parameter& row : rows)
	{
		SCOPED_TRACE(row.name);
		// Each row is passed as a table of one, so that one bad row cannot hide another. The
		// middle of the message, which is a source position, is not compared.
		EXPECT_THAT(failure_of(path, std::span(&row, 1)), testing::AllOf(testing::StartsWith("ERROR [file:"),
				testing::EndsWith("] Something impossible has just happened.")));
	}
}

}  // namespace

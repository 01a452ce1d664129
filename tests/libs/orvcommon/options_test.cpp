// Option parser and the usage, help and version texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvcommon.h"

namespace
{
// Written by the parser through the "flagged" row. It is shared by the tests, so a test that
// checks it has to clear it first.
int flag_destination = 0;

// With a null third field the parser returns the fourth; with a pointer it stores the fourth there
// and returns 0. The row with the null name ends the table. Row order matters to the test that
// expects index 2 for "test".
const orv_long_option test_long_options[] = {
	{"config", ORV_REQUIRED_ARGUMENT, nullptr, 'c'},
	{"print", ORV_NO_ARGUMENT, nullptr, 'p'},
	{"test", ORV_REQUIRED_ARGUMENT, nullptr, 't'},
	{"opt", ORV_OPTIONAL_ARGUMENT, nullptr, 'o'},
	{"flagged", ORV_NO_ARGUMENT, &flag_destination, 7},
	{nullptr, 0, nullptr, 0},
};

// One colon after a letter means a required argument, two an optional one. The letter f has no
// long form, and "flagged" has no short one.
constexpr const char* test_short_options = "c:fpt:o::";

// One parse of a command line: the options returned, what is left, and the
// error messages of the calls.
struct parse_outcome
{
	std::vector<std::string> results;   // "c=path", "p", "0", ":", "1=a"
	std::vector<std::string> rest;      // elements from orv_optind on
	std::vector<std::string> messages;  // orv_option_error() after each call that set one
};

// Reads the global orv_optarg, so it has to run before the next parser call. A null argument and
// an empty one stay distinct: "c" against "c=".
std::string describe(int ch)
{
	std::string text;

	// Printable characters are shown as they are and other codes in decimal, so an error or a
	// stored flag reads "0" and a non-option returned in order reads "1".
	if (0x20 < ch && ch < 0x7f)
		text = std::string(1, static_cast<char>(ch));
	else
		text = std::to_string(ch);

	if (nullptr != orv_optarg)
		text += "=" + std::string(orv_optarg);

	return text;
}

parse_outcome parse(const char* optstring, std::vector<std::string> args)
{
	// Inserted before the pointers are taken, because the insertion moves the strings and would
	// leave earlier data() pointers dangling.
	args.insert(args.begin(), "prog");

	std::vector<char*> argv;
	for (auto& arg : args)
		argv.push_back(arg.data());
	// Ends the array with a null pointer as main's argv does; argc does not count it.
	argv.push_back(nullptr);

	const int argc = static_cast<int>(args.size());
	parse_outcome outcome;
	int ch;

	// The parser keeps its position in globals, so a new command line needs a reset or it would
	// continue inside the previous one.
	orv_reset_options();

	// Bounded, so that a parser that never ends fails the test instead.
	for (int calls = 0; calls < 64 && -1 != (ch = orv_parse_options(argc, argv.data(), optstring,
			test_long_options, nullptr)); calls++)
	{
		outcome.results.push_back(describe(ch));

		if (!orv_option_error().empty())
			outcome.messages.push_back(orv_option_error());
	}

	EXPECT_EQ("", orv_option_error()) << "the final call found no error";

	// Valid only after the final call: by then the non-options have been moved behind the options,
	// so the remaining elements are one run from orv_optind to argc.
	for (int i = orv_optind; i < argc; i++)
		outcome.rest.push_back(argv[static_cast<size_t>(i)]);

	return outcome;
}

struct option_case
{
	// Becomes part of the generated test name, so it has to be unique and use only letters, digits
	// and underscores.
	const char* name;
	// A leading ':' makes a missing argument return ':' instead of 0, while an unknown option
	// still returns 0. A leading '+' stops at the first non-option. A leading '-' returns
	// non-options in place, as code 1 with the text in orv_optarg.
	const char* optstring;
	// Without the program name; parse() adds it.
	std::vector<std::string> args;
	std::vector<std::string> results;
	std::vector<std::string> rest;
	// Can be shorter than results, since only failing calls add an entry: "-zp" gives "0" and "p"
	// but one message.
	std::vector<std::string> messages;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const option_case& c, std::ostream* os)
{
	*os << c.name;
}

class option_parser_test : public testing::TestWithParam<option_case>
{
protected:
	void SetUp() override
	{
		orv_set_progname("options_test");
	}

	// Leaves the parser's globals reset, so a test that runs next does not inherit a position.
	void TearDown() override
	{
		orv_reset_options();
	}
};

TEST_P(option_parser_test, parses)
{
	const option_case& c = GetParam();
	const parse_outcome outcome = parse(c.optstring, c.args);

	EXPECT_EQ(c.results, outcome.results);
	EXPECT_EQ(c.rest, outcome.rest);
	EXPECT_EQ(c.messages, outcome.messages);
}

const char* const opts = test_short_options;

// "-print" is read as five letters: p matches, r, i and n are unknown, and t needs an argument
// that is not there. That makes five results and four messages. In permutation_keeps_order the
// elements a -p b -c x c end up as -p -c x a b c, so the rest is a, b, c in the order given. A
// required argument takes the next element even if it starts with a dash, while an optional one
// has to be attached. '#' separates a long name from its argument just as '=' does.
INSTANTIATE_TEST_SUITE_P(options, option_parser_test, testing::Values(
	// Arguments of short and long options.
	option_case{"long_attached", opts, {"--config=path"}, {"c=path"}, {}, {}},
	option_case{"long_next_element", opts, {"--config", "path"}, {"c=path"}, {}, {}},
	option_case{"long_attached_after_hash", opts, {"--config#path"}, {"c=path"}, {}, {}},
	option_case{"long_attached_empty", opts, {"--config="}, {"c="}, {}, {}},
	option_case{"long_next_element_looks_like_option", opts, {"--test", "-p"}, {"t=-p"}, {}, {}},
	option_case{"short_next_element", opts, {"-c", "path"}, {"c=path"}, {}, {}},
	option_case{"short_attached", opts, {"-cpath"}, {"c=path"}, {}, {}},
	option_case{"short_next_element_looks_like_option", opts, {"-t", "-p"}, {"t=-p"}, {}, {}},
	option_case{"grouped", opts, {"-fp"}, {"f", "p"}, {}, {}},
	option_case{"grouped_with_argument_next", opts, {"-fc", "x"}, {"f", "c=x"}, {}, {}},
	option_case{"grouped_with_argument_attached", opts, {"-fcx", "y"}, {"f", "c=x"}, {"y"}, {}},
	option_case{"optional_attached", opts, {"-oval"}, {"o=val"}, {}, {}},
	option_case{"optional_not_taken_from_next", opts, {"-o", "val"}, {"o"}, {"val"}, {}},
	option_case{"long_optional_attached", opts, {"--opt=val"}, {"o=val"}, {}, {}},
	option_case{"long_optional_not_taken_from_next", opts, {"--opt", "val"}, {"o"}, {"val"}, {}},
	// Errors.
	option_case{"long_abbreviation_refused", opts, {"--conf=x"}, {"0"}, {}, {"unrecognized option `--conf'"}},
	option_case{"long_prefix_refused", opts, {"--pri"}, {"0"}, {}, {"unrecognized option `--pri'"}},
	option_case{"long_empty_name", opts, {"--=x"}, {"0"}, {}, {"unrecognized option `--'"}},
	option_case{"long_argument_not_allowed", opts, {"--print=x"}, {"0"}, {},
			{"option `--print' doesn't allow an argument"}},
	option_case{"long_argument_missing", opts, {"--test"}, {"0"}, {}, {"option `--test' requires an argument"}},
	option_case{"long_argument_missing_colon", ":c:t:", {"--test"}, {":"}, {},
			{"option `--test' requires an argument"}},
	option_case{"short_argument_missing", opts, {"-t"}, {"0"}, {}, {"option requires an argument -- t"}},
	option_case{"short_argument_missing_colon", ":c:t:", {"-t"}, {":"}, {},
			{"option requires an argument -- t"}},
	option_case{"short_unknown_then_group_goes_on", opts, {"-zp"}, {"0", "p"}, {}, {"invalid option -- z"}},
	option_case{"short_colon_is_no_option", opts, {"-:"}, {"0"}, {}, {"invalid option -- :"}},
	option_case{"unknown_with_colon_prefix", ":c:", {"-z"}, {"0"}, {}, {"invalid option -- z"}},
	// The single-dash form of a long name is a group of letters.
	option_case{"single_dash_long_name", opts, {"-print"}, {"p", "0", "0", "0", "0"}, {},
			{"invalid option -- r", "invalid option -- i", "invalid option -- n",
					"option requires an argument -- t"}},
	// Non-options and the end of the options.
	option_case{"permutation", opts, {"a", "-p", "b"}, {"p"}, {"a", "b"}, {}},
	option_case{"permutation_keeps_order", opts, {"a", "-p", "b", "-c", "x", "c"}, {"p", "c=x"},
			{"a", "b", "c"}, {}},
	option_case{"dash_alone_is_non_option", opts, {"-", "-p"}, {"p"}, {"-"}, {}},
	option_case{"double_dash_ends_options", opts, {"-p", "--", "-f", "x"}, {"p"}, {"-f", "x"}, {}},
	option_case{"double_dash_first", opts, {"--", "-p"}, {}, {"-p"}, {}},
	option_case{"double_dash_after_non_option", opts, {"a", "--", "-p"}, {}, {"a", "-p"}, {}},
	option_case{"no_elements", opts, {}, {}, {}, {}},
	option_case{"plus_stops_at_first_non_option", "+c:p", {"-p", "a", "-p"}, {"p"}, {"a", "-p"}, {}},
	option_case{"minus_returns_non_options_in_order", "-c:p", {"a", "-p", "b"}, {"1=a", "p", "1=b"}, {}, {}},
	option_case{"long_flag_destination", opts, {"--flagged", "-p"}, {"0", "p"}, {}, {}}
), [](const testing::TestParamInfo<option_case>& info) { return std::string(info.param.name); });

TEST(option_parser, flag_destination_receives_value)
{
	// The table row long_flag_destination may have left 7 here, which would let this test pass
	// without a store.
	flag_destination = 0;
	parse(test_short_options, {"--flagged"});
	EXPECT_EQ(7, flag_destination);
}

TEST(option_parser, long_index_names_matched_row)
{
	std::string args[] = {"prog", "-p", "--test=k"};
	char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
	int longindex = -1;

	orv_reset_options();
	EXPECT_EQ('p', orv_parse_options(3, argv, test_short_options, test_long_options, &longindex));
	// A short option leaves the index alone, so callers cannot take it as the row of the latest
	// option.
	EXPECT_EQ(-1, longindex);
	EXPECT_EQ('t', orv_parse_options(3, argv, test_short_options, test_long_options, &longindex));
	EXPECT_EQ(2, longindex);
	EXPECT_EQ(-1, orv_parse_options(3, argv, test_short_options, test_long_options, &longindex));
	// Equal to argc: nothing is left over.
	EXPECT_EQ(3, orv_optind);
	orv_reset_options();
}

TEST(option_parser, error_switch_off_silences_messages_but_not_results)
{
	std::string args[] = {"prog", "-z", "--nothing", "--print=x", "-t"};
	char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};

	orv_reset_options();
	// Turns off the message text only. The four bad options still return 0 one after another, and
	// orv_optopt still names the short letter at fault.
	orv_opterr = 0;
	EXPECT_EQ(0, orv_parse_options(5, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ('z', orv_optopt);
	EXPECT_EQ("", orv_option_error());
	EXPECT_EQ(0, orv_parse_options(5, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ("", orv_option_error());
	EXPECT_EQ(0, orv_parse_options(5, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ("", orv_option_error());
	EXPECT_EQ(0, orv_parse_options(5, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ('t', orv_optopt);
	EXPECT_EQ("", orv_option_error());
	EXPECT_EQ(-1, orv_parse_options(5, argv, test_short_options, test_long_options, nullptr));
	orv_reset_options();
}

TEST(option_parser, starts_afresh_after_reset)
{
	std::string args[] = {"prog", "-fp", "a"};
	char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};

	orv_reset_options();
	// A reset gives 0, not 1; the first call then moves on to element 1.
	EXPECT_EQ(0, orv_optind);
	EXPECT_EQ('f', orv_parse_options(3, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ(1, orv_optind);  // still inside the group

	// Reset in the middle of "-fp". The next call returns 'f' again rather than 'p', so the
	// position inside the group is dropped as well as the element index.
	orv_reset_options();
	EXPECT_EQ('f', orv_parse_options(3, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ('p', orv_parse_options(3, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ(-1, orv_parse_options(3, argv, test_short_options, test_long_options, nullptr));
	EXPECT_EQ(2, orv_optind);
	orv_reset_options();
}

TEST(usage_text, empty_table_prints_nothing)
{
	// Without rows even the "usage:" heading is left out.
	EXPECT_EQ("", orv_usage_text("prog", {}));
}

TEST(usage_text, lines_follow_program_name)
{
	// A row is one line made of words, and a word may contain spaces. The empty row still prints a
	// line with the program name alone.
	EXPECT_EQ("usage:\n"
			"  prog -a [-b x]\n"
			"  prog\n"
			"  prog -h\n",
			orv_usage_text("prog", {{"-a", "[-b x]"}, {}, {"-h"}}));
}

// The first line is 64 characters long after "[-I IP-address]". A space and the 18 characters of
// "--tls-connect cert" would make 83, so that word moves down. A word is not broken at its inner
// spaces.
TEST(usage_text, long_line_continues_indented_by_16)
{
	// A word that ends exactly at column 78 stays on its line; one that would
	// pass it starts a continuation line.
	EXPECT_EQ("usage:\n"
			"  orvane_get -s host-name-or-IP [-p port-number] [-I IP-address]\n"
			"                --tls-connect cert --tls-ca-file CA-file\n"
			"                [--tls-crl-file CRL-file] [--tls-agent-cert-issuer cert-issuer]\n"
			"                [--tls-agent-cert-subject cert-subject]\n"
			"                --tls-cert-file cert-file --tls-key-file key-file -k item-key\n",
			orv_usage_text("orvane_get", {{"-s host-name-or-IP", "[-p port-number]", "[-I IP-address]",
					"--tls-connect cert", "--tls-ca-file CA-file", "[--tls-crl-file CRL-file]",
					"[--tls-agent-cert-issuer cert-issuer]", "[--tls-agent-cert-subject cert-subject]",
					"--tls-cert-file cert-file", "--tls-key-file key-file", "-k item-key"}}));
}

TEST(usage_text, word_longer_than_line_gets_its_own_line)
{
	// With the indent of 16 this makes 86 characters, more than a line holds. The word is kept
	// whole, and "-b" has to start another line.
	const std::string word(70, 'w');

	EXPECT_EQ("usage:\n  prog -a\n                " + word + "\n                -b\n",
			orv_usage_text("prog", {{"-a", word, "-b"}}));
}

// A newline ends a line rather than separating two: "a\n" gives one line, "a\n\nb" gives "a", ""
// and "b", and empty text gives none. The version test counts on this when it indexes from the
// end.
std::vector<std::string> split_lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;

	for (size_t end; std::string::npos != (end = text.find('\n', start)); start = end + 1)
		lines.push_back(text.substr(start, end - start));

	if (start != text.size())
		lines.push_back(text.substr(start));  // an unterminated last line

	return lines;
}

TEST(help_text, usage_help_lines_and_notice)
{
	// The empty middle string is a help line too and appears as a blank line between "first" and
	// "third".
	const orv_program_texts texts = {"title", {{"-a"}}, {"first", "", "third"}};
	const std::string prefix = "usage:\n  prog -a\n\nfirst\n\nthird\n\n";
	const std::string text = orv_help_text("prog", texts);

	// Only the part up to the notice is compared word for word. The notice itself just has to
	// exist, contain no blank lines and end with a newline.
	ASSERT_EQ(prefix, text.substr(0, prefix.size()));

	const std::vector<std::string> notice = split_lines(text.substr(prefix.size()));

	ASSERT_FALSE(notice.empty());
	EXPECT_EQ('\n', text.back());
	for (const auto& line : notice)
		EXPECT_FALSE(line.empty());
}

TEST(version_text, title_revision_notice_and_build_notes)
{
	const std::vector<std::string> lines = split_lines(orv_version_text("orvane_get Win64", "Built with x\n"));
	const std::string revision = "Revision 3e15255cda 27 April 2020, compilation time: ";

	// Title, revision, blank line, at least one notice line, blank line and build note make six.
	// Fewer would put the indexes below out of range, so the test stops here.
	ASSERT_LE(6u, lines.size());
	EXPECT_EQ("orvane_get Win64 (TALMERA ORV) 3.0.31-4", lines[0]);
	ASSERT_EQ(revision, lines[1].substr(0, revision.size()));
	// __DATE__ and __TIME__: "Mmm dd yyyy hh:mm:ss".
	EXPECT_EQ(20u, lines[1].size() - revision.size()) << lines[1];
	EXPECT_EQ("", lines[2]);
	EXPECT_FALSE(lines[3].empty());  // the notice
	EXPECT_EQ("", lines[lines.size() - 2]);
	EXPECT_EQ("Built with x", lines.back());
	for (size_t i = 3; i < lines.size() - 2; i++)
		EXPECT_FALSE(lines[i].empty()) << "notice line " << i;
}
}  // namespace

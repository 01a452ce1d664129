// The list of active checks: answers that are refused (the list stays), the
// fields of each item with their warnings, the records that add_check keeps
// up to date, the items a new list removes, and the global regular
// expressions.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "active_checks.h"
#include "active_checks_test_util.h"

namespace
{
using namespace active_test;

// The gtest runner builds a new fixture object for each test, so st_ starts fresh every time.
// Aliases are added without naming a state, so they outlive st_: TearDown frees them, or an alias
// from one test would redirect the keys of the next.
class ActiveChecksList : public ::testing::Test
{
protected:
	void SetUp() override { init_active_metrics(st_); }
	void TearDown() override { orv_aliases_free(); }

	// Applies an answer; returns its log lines.
	std::vector<std::string> parse(const std::string& answer, int expected_result)
	{
		// The lambda stores the result by reference because stderr_lines hands back just the
		// captured lines. A wrong result is reported with EXPECT, not ASSERT, so the lines still
		// reach the caller for its own comparison.
		int result = SUCCEED;
		std::vector<std::string> lines =
				stderr_lines([&] { result = parse_list_of_checks(st_, answer.c_str(), "srv", 10051); });

		EXPECT_EQ(expected_result, result) << answer;
		return lines;
	}

	// "key_orig" of every record, in list order.
	std::string keys() const
	{
		// The space goes in before an item only when text already holds something: records "d" and
		// "b" give "d b", an empty list gives "". List order is part of the result, which the
		// removal tests rely on.
		std::string text;

		for (const auto& metric : st_.metrics)
			text += (text.empty() ? "" : " ") + metric->key_orig;
		return text;
	}

	active_checks_state st_{test_settings()};
};

// A plain pointer, so each use wraps it in std::string before "+": two character pointers cannot
// be added.
constexpr const char* prefix = "Error: cannot parse list of active checks: ";

// An answer can be refused because it cannot be parsed (an error line) or because the server has
// no checks to give (a warning line). In both cases the result is FAIL, exactly one line is
// logged, and neither the items nor the regular expressions of the previous list are touched.
TEST_F(ActiveChecksList, RefusedAnswerKeepsTheList)
{
	// The text quoted after "Can't open" runs from the offending value to the end of the answer,
	// not to the end of the value: "data":{} is reported as {}} with the outer brace included. The
	// response word is compared with its case, so "Success" is treated like a failure without an
	// "info" text. That text, when present, also brings the server's address into the warning.
	struct
	{
		const char* answer;
		std::string line;
	} cases[] = {
		{"garbage", std::string(prefix) + "cannot parse as a valid JSON object: invalid object format, expected"
				" opening character '{' at: 'garbage'"},
		{"", std::string(prefix) + "invalid object format, expected opening character '{' at: ''"},
		{"  \n", std::string(prefix) + "invalid object format, expected opening character '{' at: ''"},
		{R"({"data":[]})", std::string(prefix) + "Can't find pair with name \"response\""},
		{R"({"response":{},"data":[]})", std::string(prefix) + "Can't read value of pair with name \"response\""},
		{R"({"response":"failed","info":"host [h] not found","data":[]})",
				"Warning: no active checks on server [srv:10051]: host [h] not found"},
		{R"({"response":"failed","data":[]})", "Warning: no active checks on server"},
		{R"({"response":"Success","data":[]})", "Warning: no active checks on server"},
		{R"({"response":"success"})", std::string(prefix) + "Can't find pair with name \"data\""},
		{R"({"response":"success","data":{}})", std::string(prefix) + "Can't open JSON array \"{}}\""},
		{R"({"response":"success","data":"x"})", std::string(prefix) + "Can't open JSON array \"\"x\"}\""},
		{R"({"response":"success","data":null})", std::string(prefix) + "Can't open JSON array \"null}\""},
		{R"({"response":"success","data":[1,{"key":"b","delay":1,"lastlogsize":0}]})",
				std::string(prefix) + "Can't open JSON object \"1,{\"key\":\"b\",\"delay\":1,\"lastlogsize\":0}]}\""},
		{R"({"response":"success","data":[[]]})", std::string(prefix) + "Can't open JSON object \"[]]}\""},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.answer);

		// Each case starts from one item and one expression, so that a refusal that emptied or
		// extended the list would show. The item has no "mtime", which logs a warning; the lines
		// of this first parse are dropped on purpose.
		free_active_metrics(st_);
		parse(R"({"response":"success","data":[{"key":"a","delay":30,"lastlogsize":0}],)"
				R"("regexp":[{"name":"r","expression":"x","expression_type":0,"exp_delimiter":",","case_sensitive":1}]})",
				SUCCEED);

		// The row with 1 before a valid entry "b" shows that a wrong element ends the reading: "b"
		// is not taken, and "a" stays.
		EXPECT_EQ((std::vector<std::string>{c.line}), parse(c.answer, FAIL));
		EXPECT_EQ("a", keys());
		EXPECT_EQ(1U, st_.regexps.size());
	}
}

// One row of the table below: a single entry of "data" and what must become of it. The strings are
// pointers, so whatever a row points to has to outlive the tests; the long keys are therefore kept
// in namespace-scope strings.
struct field_case
{
	const char* name;
	const char* entry;
	const char* warning;  // nullptr: none
	// When false, the fields after this one are not compared, and the rows fill them with empty
	// strings and zeros.
	bool added;
	const char* key;
	const char* key_orig;
	int refresh;
	uint64_t lastlogsize;
	int64_t mtime;
};

// Deriving from the plain fixture gives the table rows the same parse() and st_, with the same
// cleanup of aliases.
class ActiveChecksFields : public ActiveChecksList, public ::testing::WithParamInterface<field_case>
{
};

TEST_P(ActiveChecksFields, EntryIsReadOrSkipped)
{
	const field_case& c = GetParam();
	// The answer as a whole succeeds even when its one entry is skipped: a bad field costs the
	// entry, not the list.
	const std::vector<std::string> lines =
			parse(std::string(R"({"response":"success","data":[)") + c.entry + "]}", SUCCEED);

	if (nullptr == c.warning)
	{
		// gtest evaluates the streamed message only when the check fails, so front() is never
		// called on an empty vector here.
		EXPECT_TRUE(lines.empty()) << lines.front();
	}
	else
	{
		// Exactly one warning is expected, naming the field. A skipped entry is left at its first
		// bad field: the entry with the 2048-byte key has no "mtime" either, yet only "key" is
		// reported.
		EXPECT_EQ((std::vector<std::string>{std::string("Warning: cannot retrieve value of tag \"") + c.warning +
				"\""}), lines);
	}

	// This has to be ASSERT: the lines below read metrics[0], which does not exist when the entry
	// was wrongly skipped.
	ASSERT_EQ(c.added ? 1U : 0U, st_.metrics.size());
	if (!c.added)
		return;

	const active_metric& m = *st_.metrics[0];
	EXPECT_EQ(c.key, m.key);
	EXPECT_EQ(c.key_orig, m.key_orig);
	EXPECT_EQ(c.refresh, m.refresh);
	EXPECT_EQ(c.lastlogsize, m.log.lastlogsize);
	EXPECT_EQ(c.mtime, m.log.mtime);
	// A new record is due at once, whatever its interval.
	EXPECT_EQ(0, m.nextcheck);
	// The flag follows from the position the server sent: lastlogsize 0 sets skip_old_data to 1,
	// any other value, such as 5, leaves it 0.
	EXPECT_EQ(0 == c.lastlogsize ? 1 : 0, m.log.skip_old_data);
	EXPECT_EQ(ITEM_STATE_NORMAL, m.state);
}

// The two keys stand on either side of the length limit: 2047 bytes are accepted, 2048 are treated
// as if the key were missing.
const std::string long_key(2047, 'k');
const std::string too_long_key(2048, 'k');
// Namespace-scope objects of one file are initialized in the order they are defined, so the
// entries must stay below the keys they are built from.
const std::string long_key_entry = R"({"key":")" + long_key + R"(","delay":1,"lastlogsize":0})";
const std::string too_long_key_entry = R"({"key":")" + too_long_key + R"(","delay":1,"lastlogsize":0})";

// The numeric fields are read with different strictness. "delay" and "mtime" take leading digits
// (" +30s" gives 30, "12x" gives 12), and a delay without digits or beyond 2147483647 becomes 0
// while the entry is kept. "lastlogsize" must be digits throughout and fit 64 bits:
// 18446744073709551615 is read, one more skips the entry. "mtime" is the one field whose absence
// warns but keeps the entry, with 0. The first member of a row becomes part of the test's name, so
// it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ActiveChecksFields, ::testing::Values(
		field_case{"Strings", R"({"key":"a","key_orig":"b","delay":"30","lastlogsize":"5","mtime":"7"})", nullptr,
				true, "a", "b", 30, 5, 7},
		field_case{"Numbers", R"({"key":"a","delay":30,"lastlogsize":18446744073709551615,"mtime":1700000000})",
				nullptr, true, "a", "a", 30, 18446744073709551615ULL, 1700000000},
		// modification times after 2038 come back whole
		field_case{"MtimeAfter2038", R"({"key":"a","delay":30,"lastlogsize":0,"mtime":4102444800})", nullptr, true,
				"a", "a", 30, 0, 4102444800LL},
		field_case{"KeyMissing", R"({"delay":30,"lastlogsize":0,"mtime":0})", "key", false, "", "", 0, 0, 0},
		field_case{"KeyEmpty", R"({"key":"","delay":30,"lastlogsize":0,"mtime":0})", "key", false, "", "", 0, 0, 0},
		field_case{"KeyNull", R"({"key":null,"delay":30,"lastlogsize":0,"mtime":0})", "key", false, "", "", 0, 0, 0},
		field_case{"KeyObject", R"({"key":{},"delay":30,"lastlogsize":0,"mtime":0})", "key", false, "", "", 0, 0, 0},
		field_case{"KeyOf2047Bytes", long_key_entry.c_str(), "mtime", true, long_key.c_str(), long_key.c_str(), 1, 0,
				0},
		field_case{"KeyOf2048BytesIsMissing", too_long_key_entry.c_str(), "key", false, "", "", 0, 0, 0},
		field_case{"KeyOrigEmpty", R"({"key":"a","key_orig":"","delay":30,"lastlogsize":0,"mtime":0})", nullptr,
				true, "a", "a", 30, 0, 0},
		field_case{"KeyOrigNull", R"({"key":"a","key_orig":null,"delay":30,"lastlogsize":0,"mtime":0})", nullptr,
				true, "a", "a", 30, 0, 0},
		field_case{"DelayMissing", R"({"key":"a","lastlogsize":0,"mtime":0})", "delay", false, "", "", 0, 0, 0},
		field_case{"DelayEmpty", R"({"key":"a","delay":"","lastlogsize":0,"mtime":0})", "delay", false, "", "", 0, 0, 0},
		field_case{"DelayTrue", R"({"key":"a","delay":true,"lastlogsize":0,"mtime":0})", "delay", false, "", "", 0, 0, 0},
		field_case{"DelayLeadingDigits", R"({"key":"a","delay":" +30s","lastlogsize":0,"mtime":0})", nullptr, true,
				"a", "a", 30, 0, 0},
		field_case{"DelayNoDigits", R"({"key":"a","delay":"abc","lastlogsize":0,"mtime":0})", nullptr, true, "a", "a",
				0, 0, 0},
		field_case{"DelayNegative", R"({"key":"a","delay":-5,"lastlogsize":0,"mtime":0})", nullptr, true, "a", "a",
				-5, 0, 0},
		field_case{"DelayLargest", R"({"key":"a","delay":2147483647,"lastlogsize":0,"mtime":0})", nullptr, true, "a",
				"a", 2147483647, 0, 0},
		field_case{"DelayOverflowIsNoInterval", R"({"key":"a","delay":2147483648,"lastlogsize":0,"mtime":0})",
				nullptr, true, "a", "a", 0, 0, 0},
		field_case{"DelayHugeIsNoInterval", R"({"key":"a","delay":"99999999999999999999","lastlogsize":0,"mtime":0})",
				nullptr, true, "a", "a", 0, 0, 0},
		field_case{"LastlogsizeMissing", R"({"key":"a","delay":30,"mtime":0})", "lastlogsize", false, "", "", 0, 0, 0},
		field_case{"LastlogsizeEmpty", R"({"key":"a","delay":30,"lastlogsize":"","mtime":0})", "lastlogsize", false, "", "", 0, 0, 0},
		field_case{"LastlogsizeNegative", R"({"key":"a","delay":30,"lastlogsize":-1,"mtime":0})", "lastlogsize",
				false, "", "", 0, 0, 0},
		field_case{"LastlogsizeNonDigit", R"({"key":"a","delay":30,"lastlogsize":"12a","mtime":0})", "lastlogsize",
				false, "", "", 0, 0, 0},
		field_case{"LastlogsizeFraction", R"({"key":"a","delay":30,"lastlogsize":1.5,"mtime":0})", "lastlogsize",
				false, "", "", 0, 0, 0},
		field_case{"LastlogsizeOverflow", R"({"key":"a","delay":30,"lastlogsize":18446744073709551616,"mtime":0})",
				"lastlogsize", false, "", "", 0, 0, 0},
		field_case{"MtimeMissingKeepsEntry", R"({"key":"a","delay":30,"lastlogsize":9})", "mtime", true, "a", "a", 30,
				9, 0},
		field_case{"MtimeEmptyKeepsEntry", R"({"key":"a","delay":30,"lastlogsize":9,"mtime":""})", "mtime", true, "a",
				"a", 30, 9, 0},
		field_case{"MtimeLeadingDigits", R"({"key":"a","delay":30,"lastlogsize":9,"mtime":"12x"})", nullptr, true,
				"a", "a", 30, 9, 12}),
		[](const ::testing::TestParamInfo<field_case>& info) { return std::string(info.param.name); });

// The entry has no "key_orig", so the key as sent takes its place. It is kept before the alias is
// applied: the record runs "agent.ping", but is still known as "my.ping".
TEST_F(ActiveChecksList, KeyIsResolvedThroughAliasesAndKeyOrigStaysAsSent)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_alias_add("my.ping", "agent.ping", error)) << error;

	parse(R"({"response":"success","data":[{"key":"my.ping","delay":30,"lastlogsize":0,"mtime":0}]})", SUCCEED);

	ASSERT_EQ(1U, st_.metrics.size());
	EXPECT_EQ("agent.ping", st_.metrics[0]->key);
	EXPECT_EQ("my.ping", st_.metrics[0]->key_orig);
}

// A key gets its kind only with an opening bracket and in exact case: "log" and "Log[/a]" are
// plain items. The numbers compared with index() are positions in the variant type of params, so
// reordering its alternatives means changing these constants too.
TEST_F(ActiveChecksList, KindFlagsComeFromTheResolvedKeyPrefix)
{
	// The flags choose the parser of the key's parameters too.
	constexpr size_t none = 0, logfile = 1, eventlog = 2;
	struct
	{
		const char* key;
		unsigned char flags;
		size_t params;  // the kind held by the parsed parameters
	} cases[] = {{"log[/a]", ACTIVE_FLAG_LOG, logfile}, {"logrt[/a]", ACTIVE_FLAG_LOGRT, logfile},
			{"eventlog[System]", ACTIVE_FLAG_EVENTLOG, eventlog},
			{"eventlog_ext[System]", ACTIVE_FLAG_EVENTLOG_EXT, eventlog}, {"log", 0, none}, {"Log[/a]", 0, none},
			{"logrt", 0, none}, {"eventlog", 0, none}, {"agent.ping", 0, none}};

	for (const auto& c : cases)
	{
		free_active_metrics(st_);
		add_check(st_, c.key, "orig", 30, 0, 0);
		ASSERT_EQ(1U, st_.metrics.size());
		// The whole flag byte is compared, so a second kind flag set by mistake fails as well;
		// "eventlog_ext[" must not also count as "eventlog[".
		EXPECT_EQ(ACTIVE_FLAG_NEW | c.flags, st_.metrics[0]->flags) << c.key;
		EXPECT_EQ(c.params, st_.metrics[0]->params.index()) << c.key;
	}

	// An alias that resolves to a log key makes a log item.
	std::string error;
	// The sent key "my.log" has no log prefix itself, so the flag can only come from the key the
	// alias resolves to.
	ASSERT_EQ(SUCCEED, orv_alias_add("my.log", "log[/var/log/x]", error)) << error;
	free_active_metrics(st_);
	parse(R"({"response":"success","data":[{"key":"my.log","delay":30,"lastlogsize":0,"mtime":0}]})", SUCCEED);
	ASSERT_EQ(1U, st_.metrics.size());
	EXPECT_EQ(ACTIVE_FLAG_NEW | ACTIVE_FLAG_LOG, st_.metrics[0]->flags);
}

// A record is looked up by key_orig, here "item" throughout. The calls then differ in interval or
// key, and the test follows which fields survive each change.
TEST_F(ActiveChecksList, KnownRecordIsUpdatedNotDuplicated)
{
	// The file parameter of the key as parsed, or the parse error.
	const auto parsed_file = [](const active_metric& metric) -> std::string {
		// get_if gives null when the variant holds another kind, so a key that is no log key
		// yields a text instead of an exception.
		const logfile_params* params = std::get_if<logfile_params>(&metric.params);

		if (nullptr == params)
			return "<not a log key>";

		return params->parse.error.value_or(params->file);
	};

	add_check(st_, "log[/a]", "item", 30, 100, 5);
	// The list holds pointers to its records, so this reference stays good across the later
	// add_check calls as long as the record is updated and not replaced.
	active_metric& m = *st_.metrics[0];
	EXPECT_EQ("/a", parsed_file(m));
	// These values stand for an item that has already run. They differ from every value sent below
	// (200 against 7 and 9, for instance), so a kept field can be told from one that was reset.
	m.nextcheck = 1700000030;
	m.log.lastlogsize = 200;
	m.log.mtime = 6;
	m.log.large_record = 1;
	m.log.file_id_mode = 2;
	m.log.suppressed_errors = 1;
	m.log.logfiles.resize(2);
	m.flags = ACTIVE_FLAG_LOG;

	// Same key and interval: the server's position is ignored.
	add_check(st_, "log[/a]", "item", 30, 7, 7);
	// The interval is 30 as before, so nothing changes: the position stays at 200 and not 7,
	// because the agent's own progress is newer than what the server repeats.
	ASSERT_EQ(1U, st_.metrics.size());
	EXPECT_EQ(200U, m.log.lastlogsize);
	EXPECT_EQ(6, m.log.mtime);
	EXPECT_EQ(1700000030, m.nextcheck);
	EXPECT_EQ(0, m.retry_unsupported);

	// A new interval makes the item due at once.
	add_check(st_, "log[/a]", "item", 60, 7, 7);
	// The position survives a change of interval; only refresh and nextcheck move, the latter from
	// 1700000030 to 0.
	EXPECT_EQ(60, m.refresh);
	EXPECT_EQ(0, m.nextcheck);
	EXPECT_EQ(200U, m.log.lastlogsize);

	// A new alias target starts the position over from the server's values;
	// the kind flags stay as they were.
	m.state = ITEM_STATE_NOTSUPPORTED;
	add_check(st_, "logrt[/b]", "item", 60, 9, 10);
	ASSERT_EQ(1U, st_.metrics.size());
	EXPECT_EQ("logrt[/b]", m.key);
	EXPECT_EQ(9U, m.log.lastlogsize);
	EXPECT_EQ(10, m.log.mtime);
	EXPECT_EQ(0, m.log.large_record);
	EXPECT_EQ(0, m.log.file_id_mode);
	EXPECT_EQ(0, m.log.suppressed_errors);
	EXPECT_TRUE(m.log.logfiles.empty());
	EXPECT_EQ(ACTIVE_FLAG_LOG, m.flags);
	// Its parameters are those of the new key.
	EXPECT_EQ("/b", parsed_file(m));
	// And a not supported item may be tried again.
	EXPECT_EQ(1, m.retry_unsupported);
	// Naming the item again only permits another try. The state itself changes when a check
	// succeeds, not when the list arrives.
	EXPECT_EQ(ITEM_STATE_NOTSUPPORTED, m.state);

	// A key that became wrong keeps its message for the check.
	add_check(st_, "logrt[/b,,,0]", "item", 60, 9, 10);
	EXPECT_EQ("Invalid fourth parameter.", parsed_file(m));
}

// The second entry resolves to key_orig "a" too, so it updates the record made by the first. Its
// key differs ("b" for "a"), which also takes over the new position: lastlogsize becomes 5.
TEST_F(ActiveChecksList, SameKeyOrigTwiceInOneListUpdatesTheFirstRecord)
{
	parse(R"({"response":"success","data":[{"key":"a","delay":30,"lastlogsize":0,"mtime":0},)"
			R"({"key":"b","key_orig":"a","delay":60,"lastlogsize":5,"mtime":0}]})", SUCCEED);

	ASSERT_EQ(1U, st_.metrics.size());
	EXPECT_EQ("b", st_.metrics[0]->key);
	EXPECT_EQ(60, st_.metrics[0]->refresh);
	EXPECT_EQ(5U, st_.metrics[0]->log.lastlogsize);
}

// From "a b c d" with only b and d listed: a goes and d moves into its slot, giving "d b c"; c is
// then the last and is simply dropped, leaving "d b". Code that walks the list while removing must
// therefore not rely on the order of the records.
TEST_F(ActiveChecksList, UnlistedItemsAreRemovedByMovingTheLastIntoTheGap)
{
	for (const char* key : {"a", "b", "c", "d"})
		add_check(st_, key, key, 30, 0, 0);

	parse(R"({"response":"success","data":[{"key":"b","delay":30,"lastlogsize":0,"mtime":0},)"
			R"({"key":"d","delay":30,"lastlogsize":0,"mtime":0}]})", SUCCEED);

	EXPECT_EQ("d b", keys());

	// A removed item that comes back is a new record; the others are
	// updated in place.
	const active_metric* kept_d = st_.metrics[0].get();
	// Addresses are remembered, not copies, to prove that the second list reuses the same record
	// objects rather than building equal ones.
	const active_metric* kept_b = st_.metrics[1].get();

	parse(R"({"response":"success","data":[{"key":"a","delay":60,"lastlogsize":0,"mtime":0},)"
			R"({"key":"b","delay":60,"lastlogsize":0,"mtime":0},{"key":"d","delay":30,"lastlogsize":0,"mtime":0}]})",
			SUCCEED);

	// The returning "a" is appended, although the answer names it first: known records keep their
	// places and new ones go to the end.
	EXPECT_EQ("d b a", keys());
	EXPECT_EQ(kept_d, st_.metrics[0].get());
	EXPECT_EQ(kept_b, st_.metrics[1].get());
	EXPECT_EQ(30, st_.metrics[0]->refresh);
	EXPECT_EQ(60, st_.metrics[1]->refresh);
	EXPECT_EQ(60, st_.metrics[2]->refresh);
}

// An unlisted item is normally removed. The exception needs all of these: a "log[" key whose fifth
// parameter is "skip" (quoted or not), at most one empty parameter after it, the not supported
// state, and skip_old_data at 0. Each refused row breaks one of them.
TEST_F(ActiveChecksList, UnsupportedLogItemInSkipModeSurvivesAnEmptyList)
{
	struct
	{
		const char* key;
		unsigned char state;
		unsigned char skip_old_data;
		bool kept;
	} cases[] = {
		{"log[/f,,,,skip]", ITEM_STATE_NOTSUPPORTED, 0, true},
		{"log[/f,,,,skip,]", ITEM_STATE_NOTSUPPORTED, 0, true},
		{"log[/f,,,,\"skip\"]", ITEM_STATE_NOTSUPPORTED, 0, true},
		{"log[/f,,,,skip,,]", ITEM_STATE_NOTSUPPORTED, 0, false},
		{"log[/f,,,,all]", ITEM_STATE_NOTSUPPORTED, 0, false},
		{"log[/f,,,skip]", ITEM_STATE_NOTSUPPORTED, 0, false},
		{"log[/f,,,,skip]", ITEM_STATE_NORMAL, 0, false},
		{"log[/f,,,,skip]", ITEM_STATE_NOTSUPPORTED, 1, false},
		{"logrt[/f,,,,skip]", ITEM_STATE_NOTSUPPORTED, 0, false},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.key);

		free_active_metrics(st_);
		add_check(st_, c.key, c.key, 30, 7, 0);
		add_check(st_, "agent.ping", "agent.ping", 30, 0, 0);
		// State and skip_old_data are set by hand after add_check, because a new record starts as
		// normal. The second item, "agent.ping", meets none of the conditions and must disappear
		// in every row.
		st_.metrics[0]->state = c.state;
		st_.metrics[0]->log.skip_old_data = c.skip_old_data;

		parse(R"({"response":"success","data":[]})", SUCCEED);

		// Both branches are character pointers, "" standing for an empty list.
		EXPECT_EQ(c.kept ? c.key : "", keys());
	}
}

// Of the seven entries two are kept. An empty name or delimiter is allowed as long as the tag is
// there, while an empty expression or type is refused like a missing one. Each of the other five
// lacks one field and logs one warning, in the order of the entries.
TEST_F(ActiveChecksList, GlobalRegularExpressionsAreReplacedByEachList)
{
	const std::vector<std::string> lines = parse(R"({"response":"success","data":[],"regexp":[)"
			R"({"name":"r1","expression":"a|b","expression_type":"1","exp_delimiter":"|","case_sensitive":"0"},)"
			R"({"name":"","expression":"x","expression_type":3,"exp_delimiter":"","case_sensitive":1},)"
			R"({"expression":"x","expression_type":3,"exp_delimiter":",","case_sensitive":1},)"
			R"({"name":"n","expression":"","expression_type":3,"exp_delimiter":",","case_sensitive":1},)"
			R"({"name":"n","expression":"x","expression_type":"","exp_delimiter":",","case_sensitive":1},)"
			R"({"name":"n","expression":"x","expression_type":3,"case_sensitive":1},)"
			R"({"name":"n","expression":"x","expression_type":3,"exp_delimiter":",","case_sensitive":null}]})",
			SUCCEED);

	EXPECT_EQ((std::vector<std::string>{"Warning: cannot retrieve value of tag \"name\"",
			"Warning: cannot retrieve value of tag \"expression\"",
			"Warning: cannot retrieve value of tag \"expression_type\"",
			"Warning: cannot retrieve value of tag \"exp_delimiter\"",
			"Warning: cannot retrieve value of tag \"case_sensitive\""}), lines);

	ASSERT_EQ(2U, st_.regexps.size());
	EXPECT_EQ("r1", st_.regexps[0].name);
	EXPECT_EQ("a|b", st_.regexps[0].expression);
	// The type came as the string "1" and that of the next expression as the number 3: both forms
	// are read.
	EXPECT_EQ(EXPR_ANY_SUBSTRING, st_.regexps[0].expression_type);
	EXPECT_EQ('|', st_.regexps[0].exp_delimiter);
	EXPECT_EQ(0, st_.regexps[0].case_sensitive);
	EXPECT_EQ("", st_.regexps[1].name);
	EXPECT_EQ(EXPR_REGEXP_MATCH, st_.regexps[1].expression_type);
	// An empty delimiter is stored as the zero character.
	EXPECT_EQ('\0', st_.regexps[1].exp_delimiter);
	EXPECT_EQ(1, st_.regexps[1].case_sensitive);

	// A list without expressions leaves none.
	parse(R"({"response":"success","data":[]})", SUCCEED);
	EXPECT_TRUE(st_.regexps.empty());
}

// Items are applied before the expressions are read, so a bad "regexp" gives FAIL but does not
// bring the old list back: "old" is already gone and "a" is in its place. A caller cannot take
// FAIL to mean that nothing changed.
TEST_F(ActiveChecksList, BadRegexpArrayFailsAfterTheItemsAreTaken)
{
	struct
	{
		const char* regexp;
		std::string line;
	} cases[] = {
		{R"("x")", std::string(prefix) + "Can't open JSON array \"\"x\"}\""},
		{R"([1])", std::string(prefix) + "Can't open JSON object \"1]}\""},
	};

	for (const auto& c : cases)
	{
		free_active_metrics(st_);
		add_check(st_, "old", "old", 30, 0, 0);

		// The item carries an "mtime" here, so that the error about the expressions is the only
		// line logged.
		EXPECT_EQ((std::vector<std::string>{c.line}),
				parse(std::string(R"({"response":"success","data":[{"key":"a","delay":30,"lastlogsize":0,"mtime":0}],)")
						+ R"("regexp":)" + c.regexp + "}", FAIL));
		EXPECT_EQ("a", keys());
	}
}
}  // namespace

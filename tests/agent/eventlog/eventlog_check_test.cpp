// The event log check against the scripted log, for both interfaces: what is
// sent, the position in every situation a log can be in (new item in skip
// mode, cleared, wrapped, empty, unreadable records), the budgets, the
// buffer's refusal, and the failures of the log itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventlog.h"
#include "eventlog_fake_source.h"
#include "stderr_lines.h"

namespace
{
using namespace eventlog_test;

struct sent_event
{
	uint64_t number;
	std::string message;
	uint16_t severity;
	std::string source;
	uint32_t event_id;
	uint32_t timestamp;
};

class EventlogCheck : public ::testing::TestWithParam<eventlog_api>
{
protected:
	void SetUp() override { log_ = &reset_fake_eventlog(GetParam()); }

	// One check of key; refused_from: the sink refuses from this many taken
	// values on.
	int check(const char* key, bool ext = false, int refresh = 1, size_t refuse_from = SIZE_MAX)
	{
		fake_source source(*log_);
		const eventlog_sink sink = [&](const eventlog_record& r, const std::string& message, uint16_t severity) {
			if (sent_.size() >= refuse_from)
				return FAIL;
			sent_.push_back({r.record_number, message, severity, r.source, r.event_id, r.timestamp});
			return SUCCEED;
		};

		error_.clear();
		lastlogsize_sent_ = item_.lastlogsize;
		const eventlog_params params = ext ? parse_eventlog_ext_key(key, 20) : parse_eventlog_key(key, 20);
		const int ret = process_eventlog_item(params, ext, refresh, regexps_, source, item_, sink, lastlogsize_sent_,
				error_);

		EXPECT_EQ(0, log_->open_handles) << "a handle was left open";
		return ret;
	}

	std::vector<uint64_t> sent_numbers() const
	{
		std::vector<uint64_t> numbers;

		for (const sent_event& e : sent_)
			numbers.push_back(e.number);
		return numbers;
	}

	void add(int count, const std::string& text = "event")
	{
		for (int i = 0; i < count; i++)
			log_->add(text + " " + std::to_string(log_->next_number));
	}

	fake_log* log_ = nullptr;
	global_regexp_list regexps_;
	log_item_state item_;
	std::vector<sent_event> sent_;
	uint64_t lastlogsize_sent_ = 0;
	std::string error_;
};

bool classic()
{
	return eventlog_api::classic == fake_eventlog().api;
}

TEST_P(EventlogCheck, SendsEveryNewEventInOrderWithItsFields)
{
	log_->add("disk full", "Disk", classic() ? 1 : 2, 11).timestamp = 1700000123;
	log_->add("started", "Service Control Manager", 4, 7036).keywords = EVENTLOG_KEYWORD_AUDIT_SUCCESS;

	ASSERT_EQ(SUCCEED, check("eventlog[System]"));

	ASSERT_EQ(2U, sent_.size());
	EXPECT_EQ(1U, sent_[0].number);
	EXPECT_EQ("disk full", sent_[0].message);
	EXPECT_EQ(4, sent_[0].severity);  // "Error" in both tables
	EXPECT_EQ("Disk", sent_[0].source);
	EXPECT_EQ(11U, sent_[0].event_id);
	EXPECT_EQ(1700000123U, sent_[0].timestamp);
	EXPECT_EQ(classic() ? 1 : 8, sent_[1].severity);
	EXPECT_EQ(2U, item_.lastlogsize);
	EXPECT_EQ(2U, lastlogsize_sent_);

	// Nothing new: nothing sent, the position stays.
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ(2U, sent_.size());

	add(2);
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4}), sent_numbers());
}

TEST_P(EventlogCheck, PatternsFilterAndThePositionPassesNonMatchingEvents)
{
	log_->add("disk full", "Disk", classic() ? 1 : 2, 11);
	log_->add("Disk Full", "disk", classic() ? 1 : 2, 11);
	log_->add("disk full", "Tcpip", classic() ? 1 : 2, 11);
	log_->add("disk full", "Disk", classic() ? 2 : 3, 11);
	log_->add("disk full", "Disk", classic() ? 1 : 2, 111);

	// Message and id case-sensitive, severity and source not.
	ASSERT_EQ(SUCCEED, check("eventlog[System,full,ERROR,^disk$,^11$]"));
	EXPECT_EQ((std::vector<uint64_t>{1}), sent_numbers());
	EXPECT_EQ(5U, item_.lastlogsize);
	EXPECT_EQ(1U, lastlogsize_sent_);

	add_global_regexp(regexps_, "src", "tcp", EXPR_SUBSTRING, ',', 0);
	log_->add("x", "TCPIP");
	ASSERT_EQ(SUCCEED, check("eventlog[System,,,@src]"));
	EXPECT_EQ((std::vector<uint64_t>{1, 6}), sent_numbers());
}

TEST_P(EventlogCheck, SkipModeStartsAfterTheNewestRecord)
{
	add(5);
	item_.skip_old_data = 1;

	ASSERT_EQ(SUCCEED, check("eventlog[System,,,,,,skip]"));
	EXPECT_TRUE(sent_.empty());
	EXPECT_EQ(5U, item_.lastlogsize);
	EXPECT_EQ(0, item_.skip_old_data);

	add(2);
	ASSERT_EQ(SUCCEED, check("eventlog[System,,,,,,skip]"));
	EXPECT_EQ((std::vector<uint64_t>{6, 7}), sent_numbers());

	// Mode "all" ignores the flag.
	reset_fake_eventlog(GetParam());
	add(2);
	item_ = {};
	item_.skip_old_data = 1;
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{6, 7, 1, 2}), sent_numbers());
}

TEST_P(EventlogCheck, ClearedLogRestartsFromTheOldestRecord)
{
	add(10);
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	ASSERT_EQ(10U, item_.lastlogsize);

	log_->clear();
	add(3);
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3}), sent_numbers());
	EXPECT_EQ(3U, item_.lastlogsize);
}

TEST_P(EventlogCheck, WrappedLogContinuesAtTheOldestRecordLeft)
{
	add(10);
	item_.lastlogsize = 2;
	log_->wrap(5);

	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{6, 7, 8, 9, 10}), sent_numbers());
}

TEST_P(EventlogCheck, EmptyLogIsNoRangeOfRecords)
{
	// A position from before the log was emptied starts over; nothing is
	// walked, in either mode.
	item_.lastlogsize = 500;
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_TRUE(sent_.empty());
	EXPECT_EQ(0U, item_.lastlogsize);
	EXPECT_EQ(0, log_->reads);

	item_.skip_old_data = 1;
	ASSERT_EQ(SUCCEED, check("eventlog[System,,,,,,skip]"));
	EXPECT_EQ(0U, item_.lastlogsize);
	EXPECT_EQ(0, item_.skip_old_data);

	// Records written later are all new, with the numbering the log chose.
	log_->next_number = 41;
	add(2);
	ASSERT_EQ(SUCCEED, check("eventlog[System,,,,,,skip]"));
	EXPECT_EQ((std::vector<uint64_t>{41, 42}), sent_numbers());
}

TEST_P(EventlogCheck, BudgetsLimitSentAndExaminedEvents)
{
	// maxlines 10, refresh 60: 600 sent at most...
	add(700, "match");
	ASSERT_EQ(SUCCEED, check("eventlog[System,match,,,,10]", false, 60));
	EXPECT_EQ(600U, sent_.size());
	EXPECT_EQ(600U, item_.lastlogsize);

	// ...and 2400 examined.
	reset_fake_eventlog(GetParam());
	sent_.clear();
	item_ = {};
	add(3000, "other");
	ASSERT_EQ(SUCCEED, check("eventlog[System,match,,,,10]", false, 60));
	EXPECT_TRUE(sent_.empty());
	EXPECT_EQ(2400U, item_.lastlogsize);
	EXPECT_EQ(0U, lastlogsize_sent_);
}

TEST_P(EventlogCheck, RefusedEventIsReadAgainAtTheNextCheck)
{
	add(5);

	ASSERT_EQ(SUCCEED, check("eventlog[System]", false, 1, 2));
	EXPECT_EQ((std::vector<uint64_t>{1, 2}), sent_numbers());
	EXPECT_EQ(2U, item_.lastlogsize);
	EXPECT_EQ(2U, lastlogsize_sent_);

	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5}), sent_numbers());
}

TEST_P(EventlogCheck, UnreadableRecordsArePassedOver)
{
	add(5);
	log_->unreadable = {2, 3};

	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{1, 4, 5}), sent_numbers());
	EXPECT_EQ(5U, item_.lastlogsize);
}

TEST_P(EventlogCheck, FailuresOfTheLog)
{
	add(3);
	log_->fail_open = true;
	item_.lastlogsize = 1;

	EXPECT_EQ(FAIL, check("eventlog[System]"));
	EXPECT_EQ("Cannot open eventlog \"System\": log \"System\" cannot be opened.", error_);
	EXPECT_EQ(1U, item_.lastlogsize);
	EXPECT_TRUE(sent_.empty());

	log_->fail_open = false;
	if (!classic())
	{
		log_->fail_query = true;
		EXPECT_EQ(FAIL, check("eventlog[System]"));
		EXPECT_EQ("Cannot query eventlog \"System\": query refused.", error_);
		EXPECT_EQ(1U, item_.lastlogsize);

		// Every event left fails: the check fails, keeping the position.
		log_->fail_query = false;
		log_->unreadable = {2, 3};
		EXPECT_EQ(FAIL, check("eventlog[System]"));
		EXPECT_EQ(1U, item_.lastlogsize);
		EXPECT_EQ("event 3 cannot be rendered", error_);
	}

	// Parameter errors come before the log is touched.
	log_->opens = 0;
	EXPECT_EQ(FAIL, check("eventlog[System,,,,,0]"));
	EXPECT_EQ("Invalid sixth parameter.", error_);
	EXPECT_EQ(0, log_->opens);
}

TEST_P(EventlogCheck, MissingLibraryFunctionEndsTheCheck)
{
	add(1);
	log_->unbound_function = "EvtQuery";

	std::vector<std::string> lines;
	int ret = SUCCEED;

	lines = stderr_lines([&] { ret = check("eventlog[System]"); });
	EXPECT_EQ(FAIL, ret);
	EXPECT_TRUE(sent_.empty());
	EXPECT_EQ("Cannot find function \"EvtQuery\" in \"wevtapi.dll\".", error_);
	// Only the warning reaches the log at the tests' level.
	EXPECT_EQ((std::vector<std::string>{"Warning: failed to process eventlog"}), lines);
}

TEST_P(EventlogCheck, ExtRulesDecideWhatIsSent)
{
	log_->add("disk full", "Disk", classic() ? 1 : 2, 11);
	log_->add("disk full", "Ntfs", classic() ? 1 : 2, 11);
	log_->add("all fine", "Disk", 4, 12);
	log_->add("disk slow", "Disk", classic() ? 2 : 3, 13);

	add_global_regexp(regexps_, "disk", "||^Disk$", EXPR_EVENTLOG_INCLUDE, '|', 1);
	add_global_regexp(regexps_, "disk", "|Information", EXPR_EVENTLOG_EXCLUDE, '|', 0);

	ASSERT_EQ(SUCCEED, check("eventlog_ext[System,@disk]", true));
	EXPECT_EQ((std::vector<uint64_t>{1, 4}), sent_numbers());
	EXPECT_EQ(4U, item_.lastlogsize);

	// No rules at all: everything.
	item_ = {};
	sent_.clear();
	ASSERT_EQ(SUCCEED, check("eventlog_ext[System]", true));
	EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4}), sent_numbers());

	EXPECT_EQ(FAIL, check("eventlog_ext[System,disk]", true));
	EXPECT_EQ("Global regular expression \"isk\" does not exist.", error_);
}

// Classic record numbers are 32-bit: a larger position can only be one that
// wrapped.
class EventlogClassicCheck : public EventlogCheck
{
};

TEST_P(EventlogClassicCheck, PositionBeyondThirtyTwoBitsKeepsItsLowBits)
{
	add(10);
	item_.lastlogsize = (uint64_t(1) << 32) + 7;
	ASSERT_EQ(SUCCEED, check("eventlog[System]"));
	EXPECT_EQ((std::vector<uint64_t>{8, 9, 10}), sent_numbers());
}

INSTANTIATE_TEST_SUITE_P(Classic, EventlogClassicCheck, ::testing::Values(eventlog_api::classic));

INSTANTIATE_TEST_SUITE_P(BothInterfaces, EventlogCheck, ::testing::Values(eventlog_api::classic, eventlog_api::query),
		[](const ::testing::TestParamInfo<eventlog_api>& info) {
			return eventlog_api::classic == info.param ? std::string("Classic") : std::string("Query");
		});
}  // namespace

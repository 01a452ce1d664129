/*
 * Checks process counting and per-process attributes against a fake process list whose figures can
 * be worked out by hand. The helper derives most readings of a process from its pid, the fixture
 * loads five processes, and the tests run the handlers through run_item. Single entries are then
 * made unreadable or moved to another session to see whether they are skipped, counted or turn the
 * whole item into an error. After each test the fixture checks that no process handle is still
 * open.
 */
#include "../testutil/run_item.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

namespace
{

// The pagefile size is in bytes and the times are in 100 ns ticks. The other readings are
// multiples of the pid, so for pids 100, 200 and 300 an expected sum is the factor times 600.
fake_process_data process(uint32_t pid, const std::string& name, const std::string& user, uint64_t pagefile,
		uint64_t kernel_ticks, uint64_t user_ticks)
{
	fake_process_data p;
	p.entry = {pid, name};
	p.user = user;
	// The fields are read as vmsize, wkset and pf. Over the three svchost processes they add up to
	// 6 KB, 12 KB and 10 * 600 = 6000.
	p.memory = {pagefile, pagefile * 2, pid * 10};
	p.times = {kernel_ticks, user_ticks};
	p.gdi = pid;
	// One more than the GDI count, so that mixing up the two attributes shows: the largest userobj
	// is 301, not 300.
	p.user_objects = pid + 1;
	// Bytes read, written and other come first, then the three operation counts in the same order.
	// The six factors differ, so a swapped field gives a wrong sum.
	p.io = {pid * 100, pid * 200, pid * 300, pid, pid * 2, pid * 3};
	return p;
}

class process_items : public testing::Test
{
protected:
	winsys_fakes fakes;

	void SetUp() override
	{
		// The svchost entries differ in case, and their sizes of 1, 3 and 2 KB put the largest in
		// the middle, so taking the first or last one is not mistaken for min or max. The ticks
		// are cut to whole milliseconds per process: kernel 25000, 9999 and 40000 give 2, 0 and 4,
		// user 15000, 10001 and 0 give 1, 1 and 0.
		fakes.processes.processes = {
			process(4, "System", "SYSTEM", 0, 0, 0),
			process(100, "svchost.exe", "SYSTEM", 1024, 25000, 15000),
			process(200, "SVCHOST.EXE", "NetworkService", 3072, 9999, 10001),
			process(300, "svchost.exe", "LocalService", 2048, 40000, 0),
			process(400, "explorer.exe", "alice", 4096, 0, 0),
		};
	}

	// Runs after the failing cases too, so a handler that returns early without closing a process
	// handle is caught here.
	void TearDown() override { EXPECT_EQ(0, fakes.processes.open_handles.load()); }
};

TEST_F(process_items, proc_num_counts_by_name_and_user)
{
	// An empty name or user matches everything. Both compare without regard to case but as a
	// whole, so "svchost" does not match "svchost.exe".
	struct
	{
		const char* key;
		const char* message;
		uint64_t value;
	} const cases[] = {
		{"proc.num", "", 5},
		{"proc.num[]", "", 5},
		{"proc.num[svchost.exe]", "", 3},
		{"proc.num[SVCHOST.EXE]", "", 3},
		{"proc.num[svchost]", "", 0},
		{"proc.num[svchost.exe,system]", "", 1},
		{"proc.num[svchost.exe,nosuchuser]", "", 0},
		{"proc.num[,ALICE]", "", 1},
		{"proc.num[a,b,c]", "Too many parameters.", 0},
	};

	for (const auto& c : cases)
	{
		item_outcome out = run_item(orv_proc_num, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (out.ok())
		{
			EXPECT_EQ(c.value, out.result.uint_value) << c.key;
		}
	}
}

TEST_F(process_items, proc_num_skips_what_cannot_be_opened_or_read)
{
	// Entries 1 and 3 are pids 100 and 300. Counting by name alone still gives 3, as it needs
	// nothing from the opened process. With a user filter the owner has to be read, so pid 300 no
	// longer counts for LocalService.
	fakes.processes.processes[1].openable = false;
	fakes.processes.processes[3].token_readable = false;
	EXPECT_EQ(3U, run_item(orv_proc_num, "proc.num[svchost.exe]").result.uint_value);
	EXPECT_EQ(1U, run_item(orv_proc_num, "proc.num[svchost.exe,NetworkService]").result.uint_value);
	EXPECT_EQ(0U, run_item(orv_proc_num, "proc.num[svchost.exe,LocalService]").result.uint_value);
}

// A long name is compared whole: a name that shares its first 255 bytes
// with another is a different name.
TEST_F(process_items, long_names_match_only_themselves)
{
	// All names here begin with the same 255 letters. Cut at that length they would be equal, and
	// each of the three queries would return 3 instead of 1, 2 and 0.
	const std::string long_name = std::string(255, 'a') + "\xc3\xa9\xc3\xa9.exe";
	const std::string other = std::string(255, 'a') + "b.exe";

	fakes.processes.processes.push_back(process(500, long_name, "bob", 0, 0, 0));
	fakes.processes.processes.push_back(process(501, other, "bob", 0, 0, 0));
	fakes.processes.processes.push_back(process(502, other, "bob", 0, 0, 0));

	EXPECT_EQ(1U, run_item(orv_proc_num, ("proc.num[" + long_name + "]").c_str()).result.uint_value);
	EXPECT_EQ(2U, run_item(orv_proc_num, ("proc.num[" + other + "]").c_str()).result.uint_value);
	EXPECT_EQ(0U, run_item(orv_proc_num, ("proc.num[" + std::string(255, 'a') + "]").c_str()).result.uint_value);
}

TEST_F(process_items, proc_info_attributes_and_folds)
{
	// The cpu_time minimum belongs to pid 200: 9999 and 10001 ticks are cut to 0 and 1 ms before
	// they are added. Adding first would give 20000 ticks, or 2 ms. A name that matches no process
	// gives 0, not an error.
	struct
	{
		const char* key;
		const char* message;
		double value;
	} const cases[] = {
		{"proc_info[svchost.exe]", "", 2048.0 / 1024},  // vmsize avg of 1, 3, 2 KB
		{"proc_info[svchost.exe,vmsize,avg]", "", 2.0},
		{"proc_info[svchost.exe,vmsize,min]", "", 1.0},
		{"proc_info[svchost.exe,vmsize,max]", "", 3.0},
		{"proc_info[svchost.exe,vmsize,sum]", "", 6.0},
		{"proc_info[svchost.exe,wkset,sum]", "", 12.0},
		{"proc_info[svchost.exe,pf,sum]", "", 6000.0},
		{"proc_info[svchost.exe,ktime,sum]", "", 2.0 + 0 + 4},  // 100 ns ticks in whole ms
		{"proc_info[svchost.exe,utime,sum]", "", 1.0 + 1 + 0},
		{"proc_info[svchost.exe,cpu_time,max]", "", 4.0},
		{"proc_info[svchost.exe,cpu_time,min]", "", 1.0},  // 0 + 1 ms, the ticks cut per time
		{"proc_info[svchost.exe,gdiobj,sum]", "", 600.0},
		{"proc_info[svchost.exe,userobj,max]", "", 301.0},
		{"proc_info[svchost.exe,io_read_b,sum]", "", 60000.0},
		{"proc_info[svchost.exe,io_write_b,sum]", "", 120000.0},
		{"proc_info[svchost.exe,io_other_b,sum]", "", 180000.0},
		{"proc_info[svchost.exe,io_read_op,sum]", "", 600.0},
		{"proc_info[svchost.exe,io_write_op,sum]", "", 1200.0},
		{"proc_info[svchost.exe,io_other_op,sum]", "", 1800.0},
		{"proc_info[nosuch.exe]", "", 0.0},
		{"proc_info[x,vmsize,median]", "Invalid third parameter.", 0},
		{"proc_info[x,size]", "Invalid second parameter.", 0},
		{"proc_info[]", "Invalid first parameter.", 0},
		{"proc_info[x,vmsize,avg,1]", "Too many parameters.", 0},
	};

	for (const auto& c : cases)
	{
		item_outcome out = run_item(orv_proc_info, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (out.ok())
		{
			// Whole numbers such as object counts must arrive as doubles too; without this flag
			// dbl_value would say nothing.
			ASSERT_NE(0U, out.result.present & RESULT_DOUBLE) << c.key;
			EXPECT_DOUBLE_EQ(c.value, out.result.dbl_value) << c.key;
		}
	}
}

TEST_F(process_items, proc_info_running_mean_in_enumeration_order)
{
	// Sizes of 1, 2 and 6 KB move the mean from 1 to 1.5 to 3. With the second process skipped it
	// is (1 + 6) / 2 = 3.5; counting it as a zero would give about 2.33.
	fakes.processes.processes = {process(1, "a.exe", "u", 1024, 0, 0), process(2, "a.exe", "u", 2048, 0, 0),
			process(3, "a.exe", "u", 6144, 0, 0)};
	EXPECT_DOUBLE_EQ(3.0, run_item(orv_proc_info, "proc_info[a.exe]").result.dbl_value);

	fakes.processes.processes[1].openable = false;  // skipped, not counted
	EXPECT_DOUBLE_EQ(3.5, run_item(orv_proc_info, "proc_info[a.exe]").result.dbl_value);
}

// A service runs in session 0 and the system counts GUI objects only for
// processes of the caller's own session: a process of a desktop session is
// a failed reading, never a count of 0; a process of the agent's session
// without any window is a true 0.
TEST_F(process_items, gui_objects_of_another_session_are_a_failed_reading)
{
	fake_process_data desk1 = process(600, "desk.exe", "alice", 0, 0, 0);
	fake_process_data desk2 = process(601, "desk.exe", "bob", 0, 0, 0);
	fake_process_data console = process(602, "console.exe", "alice", 0, 0, 0);
	desk1.session = 0;
	desk2.session = 1;
	console.session = 0;
	// The helper would set 602 and 603 here. Both are cleared to make this the process that truly
	// has no GUI objects.
	console.gdi = console.user_objects = 0;
	fakes.processes.processes = {desk1, desk2, console};
	fakes.processes.caller_session = 0;

	// Of the two desk.exe processes one is readable from session 0 and the other is not. The item
	// fails as a whole instead of returning the readable part, while vmsize does not depend on the
	// session.
	struct
	{
		const char* key;
		const char* message;
		double value;
	} const cases[] = {
		{"proc_info[console.exe,gdiobj]", "", 0.0},
		{"proc_info[console.exe,userobj,max]", "", 0.0},
		{"proc_info[desk.exe,gdiobj]", "Cannot obtain process information.", 0},
		{"proc_info[desk.exe,userobj,sum]", "Cannot obtain process information.", 0},
		{"proc_info[desk.exe,vmsize,sum]", "", 0.0},
	};

	for (const auto& c : cases)
	{
		item_outcome out = run_item(orv_proc_info, c.key);
		ASSERT_EQ(std::string(c.message), out.message()) << c.key;
		if (out.ok())
		{
			EXPECT_EQ(c.value, out.result.dbl_value) << c.key;
		}
	}

	// The same processes seen from the desktop session.
	fakes.processes.caller_session = 1;
	// Now the first desk.exe is the foreign one, so the failure does not depend on which of the
	// two comes first in the list.
	EXPECT_EQ("Cannot obtain process information.", run_item(orv_proc_info, "proc_info[desk.exe,gdiobj]").message());
	// The list holds copies, so the change is made there and not on desk1. With both processes in
	// the caller's session the sum is (600 + 1) + (601 + 1).
	fakes.processes.processes[0].session = 1;
	item_outcome both = run_item(orv_proc_info, "proc_info[desk.exe,userobj,sum]");
	ASSERT_TRUE(both.ok()) << both.message();
	EXPECT_EQ(601.0 + 602.0, both.result.dbl_value);
}

TEST_F(process_items, failures)
{
	// Entry 2 is one of three matching processes. A single failed reading fails the whole item,
	// unlike a process that cannot be opened, which is skipped.
	fakes.processes.processes[2].no_io = true;
	EXPECT_EQ("Cannot obtain process information.",
			run_item(orv_proc_info, "proc_info[svchost.exe,io_read_b]").message());
	fakes.processes.processes[2].no_gui = true;
	EXPECT_EQ("Cannot obtain process information.",
			run_item(orv_proc_info, "proc_info[svchost.exe,gdiobj]").message());

	fakes.system.version_readable = false;
	EXPECT_EQ("Cannot retrieve system version.", run_item(orv_proc_num, "proc.num").message());
	EXPECT_EQ("Cannot retrieve system version.", run_item(orv_proc_info, "proc_info[a]").message());

	// Restored so that the snapshot is the only thing failing in the next check.
	fakes.system.version_readable = true;
	fakes.processes.fail_snapshot = true;
	EXPECT_EQ("Cannot obtain system information.", run_item(orv_proc_num, "proc.num").message());

	fakes.processes.fail_snapshot = false;
	// A snapshot that succeeds but holds no process is an error, whereas a name missing from a
	// filled list gives 0.
	fakes.processes.processes.clear();
	EXPECT_EQ("Cannot obtain system information.", run_item(orv_proc_info, "proc_info[a]").message());
}

}  // namespace

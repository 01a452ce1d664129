/*
 * Runs the wmi.get and system.uname items, and the COM bookkeeping beneath them, against fake COM
 * and WMI sources. A test stores answers by namespace and query, runs an item by its key text
 * through run_item, and checks the kind of result, its value or the error message. The fakes also
 * count COM initialisations, releases and WMI queries, which shows how far a failing request got
 * and which thread has to undo what. COM state belongs to a thread, so the fixture resets it on
 * the test thread around every test.
 */
#include "../testutil/gate.h"
#include "../testutil/run_item.h"
#include "../sysinfo_fixture.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{

// The fakes look an answer up by namespace, a bar and the query text, so this prefix has to name
// the same namespace as the item keys below.
constexpr char CIMV2[] = "root\\cimv2|";

// This and the next two builders set the kind together with the one member that belongs to it; a
// kind without its member would describe a value that was not set.
orv_wmi_value integer(int64_t v)
{
	orv_wmi_value value;
	value.kind = orv_wmi_kind::integer;
	value.integer = v;
	return value;
}

orv_wmi_value floating(double v)
{
	orv_wmi_value value;
	value.kind = orv_wmi_kind::floating;
	value.floating = v;
	return value;
}

orv_wmi_value text(const std::string& v)
{
	orv_wmi_value value;
	value.kind = orv_wmi_kind::text;
	value.text = v;
	return value;
}

class wmi_items : public empty_table
{
protected:
	winsys_fakes fakes;

	// This thread's COM flag outlives a test: every test starts and ends
	// with this thread's COM released, and counts from zero.
	void SetUp() override
	{
		empty_table::SetUp();
		// Released before the counters are cleared: a flag left over on this thread would
		// otherwise be counted as a release of the new test.
		orv_com_release();
		fakes.com.initialized = 0;
		fakes.com.uninitialized = 0;
	}

	void TearDown() override
	{
		orv_com_release();
		empty_table::TearDown();
	}

	// Storing the same query again replaces its answer, which the system.uname test uses to change
	// one property between two runs.
	void answer(const std::string& query, const orv_wmi_value& value)
	{
		fakes.wmi.answers[CIMV2 + query] = value;
	}
};

TEST_F(wmi_items, values_by_type)
{
	answer("select NumberOfProcesses from Win32_OperatingSystem", integer(42));
	answer("select Caption from Win32_OperatingSystem", text("Microsoft Windows 7 Professional"));
	answer("select LoadPercentage from Win32_Processor", floating(12.5));
	answer("select Negative from Win32_Processor", integer(-1));
	answer("select Ratio from Win32_Processor", floating(std::numeric_limits<double>::quiet_NaN()));
	answer("select Huge from Win32_Processor", floating(std::numeric_limits<double>::infinity()));

	item_outcome out = run_item(orv_wmi_get, "wmi.get[root\\cimv2,select NumberOfProcesses from Win32_OperatingSystem]");
	ASSERT_TRUE(out.ok()) << out.message();
	EXPECT_EQ(RESULT_UINT64, out.result.present);
	EXPECT_EQ(42U, out.result.uint_value);

	// The quotes belong to the key's syntax and are stripped before the lookup, so the quoted
	// query finds the answer stored without them.
	out = run_item(orv_wmi_get, "wmi.get[root\\cimv2,\"select Caption from Win32_OperatingSystem\"]");
	ASSERT_TRUE(out.ok()) << out.message();
	EXPECT_EQ(RESULT_TEXT, out.result.present);
	EXPECT_EQ("Microsoft Windows 7 Professional", out.result.text_value);

	out = run_item(orv_wmi_get, "wmi.get[root\\cimv2,select LoadPercentage from Win32_Processor]");
	ASSERT_TRUE(out.ok()) << out.message();
	EXPECT_EQ(RESULT_DOUBLE, out.result.present);
	EXPECT_DOUBLE_EQ(12.5, out.result.dbl_value);

	// A signed value is answered as its unsigned 64-bit form.
	out = run_item(orv_wmi_get, "wmi.get[root\\cimv2,select Negative from Win32_Processor]");
	EXPECT_EQ(UINT64_MAX, out.result.uint_value);

	// No item answers NaN or infinity.
	EXPECT_EQ("Cannot obtain WMI information.",
			run_item(orv_wmi_get, "wmi.get[root\\cimv2,select Ratio from Win32_Processor]").message());
	EXPECT_EQ("Cannot obtain WMI information.",
			run_item(orv_wmi_get, "wmi.get[root\\cimv2,select Huge from Win32_Processor]").message());
	// No answer is stored for this query; a missing value ends in the same message as one that is
	// not finite.
	EXPECT_EQ("Cannot obtain WMI information.",
			run_item(orv_wmi_get, "wmi.get[root\\cimv2,select X from NoSuchClass]").message());
}

TEST_F(wmi_items, parameter_count_and_com_failures)
{
	// Exactly two parameters are taken: one, three and none at all are refused alike.
	EXPECT_EQ("Invalid number of parameters.", run_item(orv_wmi_get, "wmi.get[root\\cimv2]").message());
	EXPECT_EQ("Invalid number of parameters.", run_item(orv_wmi_get, "wmi.get[a,b,c]").message());
	EXPECT_EQ("Invalid number of parameters.", run_item(orv_wmi_get, "wmi.get").message());

	fakes.com.fail_initialize = true;
	EXPECT_EQ("Cannot initialize COM library.", run_item(orv_wmi_get, "wmi.get[root\\cimv2,q]").message());
	// The failure comes before the source is asked, so the query counter is still zero.
	EXPECT_EQ(0, fakes.wmi.queries.load());

	// Security that another thread already set counts as set; a refusal
	// undoes this thread's initialisation at once.
	fakes.com.fail_initialize = false;
	fakes.com.security = orv_com_security::failed;
	EXPECT_EQ("Cannot initialize COM library.", run_item(orv_wmi_get, "wmi.get[root\\cimv2,q]").message());
	EXPECT_EQ(fakes.com.initialized.load(), fakes.com.uninitialized.load());

	// The message now speaks of WMI instead of COM, since the request got through and merely found
	// no answer for q. The counter reaches 1 here, so neither of the two failed requests above had
	// queried.
	fakes.com.security = orv_com_security::already_set;
	EXPECT_EQ("Cannot obtain WMI information.", run_item(orv_wmi_get, "wmi.get[root\\cimv2,q]").message());
	EXPECT_EQ(1, fakes.wmi.queries.load());
}

// Each request runs in a data thread of its own, which undoes its own COM
// initialisation when it ends: nothing is left counted.
TEST_F(wmi_items, data_threads_balance_their_com_initialisation)
{
	answer("q", integer(1));
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE(run_item(orv_wmi_get, "wmi.get[root\\cimv2,q]").ok());

	// Three requests give three initialisations; a single data thread shared by them would have
	// given one.
	EXPECT_EQ(3, fakes.com.initialized.load());
	EXPECT_EQ(3, fakes.com.uninitialized.load());
}

// COM is initialised once per thread, and released only by the thread that
// initialised it.
TEST_F(wmi_items, com_once_per_thread_released_by_its_own_thread)
{
	answer("select Caption from Win32_OperatingSystem", text("Windows"));

	// The first query initialises COM for this thread and the second finds it done, hence a count
	// of 1 after the join. The thread ends without calling orv_com_release, so nothing is counted
	// as released.
	std::thread other([] {
		EXPECT_TRUE(orv_wmi_query_text("root\\cimv2", "select Caption from Win32_OperatingSystem"));
		EXPECT_TRUE(orv_wmi_query_text("root\\cimv2", "select Caption from Win32_OperatingSystem"));
	});
	other.join();
	EXPECT_EQ(1, fakes.com.initialized.load());

	// This thread never initialised COM: its release undoes nothing.
	orv_com_release();
	EXPECT_EQ(0, fakes.com.uninitialized.load());

	// The test thread now initialises COM for itself, taking the count from 1 to 2; its second
	// query adds nothing.
	EXPECT_EQ("Windows", orv_wmi_query_text("root\\cimv2", "select Caption from Win32_OperatingSystem").value_or(""));
	EXPECT_TRUE(orv_wmi_query_text("root\\cimv2", "select Caption from Win32_OperatingSystem"));
	EXPECT_EQ(2, fakes.com.initialized.load());

	// The first call clears this thread's flag, so the second finds nothing to undo and the count
	// stays at 1.
	orv_com_release();
	orv_com_release();
	EXPECT_EQ(1, fakes.com.uninitialized.load());
}

// A source whose query blocks until the test opens the gate, so the request is certain to outlast
// its timeout.
class hanging_wmi : public orv_wmi_source
{
public:
	gate held;

	orv_wmi_value first_value(const std::string&, const std::string&, orv_wmi_form) override
	{
		held.wait_open();
		return {};
	}
};

TEST_F(wmi_items, a_query_past_the_timeout_frees_the_caller)
{
	hanging_wmi hanging;
	orv_winsys().wmi = &hanging;
	orv_metric_settings().timeout = 1;

	EXPECT_EQ("Timeout while waiting for data.", run_item(orv_wmi_get, "wmi.get[root\\cimv2,q]").message());

	// Opened after the timeout message was checked, so the request cannot have ended by itself
	// before.
	hanging.held.open();
	// The source is a local of this test: the late thread has to be out of the gate before it is
	// destroyed.
	EXPECT_TRUE(hanging.held.wait_left(std::chrono::seconds(30)));
	// The late thread still balances its COM initialisation.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// The release follows some time after the gate is left, so it is polled for. The deadline
	// turns a missing release into a failed check instead of an endless loop.
	while (fakes.com.uninitialized.load() != 1 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(1, fakes.com.uninitialized.load());
	// Without this the global table would keep a pointer to a destroyed local.
	orv_winsys().wmi = &fakes.wmi;
}

TEST_F(wmi_items, uname_from_six_queries)
{
	answer("select CSName from Win32_OperatingSystem", text("HOST-1"));
	answer("select Version from Win32_OperatingSystem", text("6.1.7601"));
	answer("select Caption from Win32_OperatingSystem", text("Microsoft Windows 7"));
	answer("select CSDVersion from Win32_OperatingSystem", text("Service Pack 1"));
	answer("select Architecture from Win32_Processor", integer(9));
	answer("select AddressWidth from Win32_Processor", integer(64));

	EXPECT_EQ("Windows HOST-1 6.1.7601 Microsoft Windows 7 Service Pack 1 x64",
			run_item(orv_system_uname, "system.uname").result.str_value);

	// Architecture 9 is named by its address width: 64 gave x64 above, 32 gives x86. The missing
	// service pack drops out together with its blank.
	answer("select AddressWidth from Win32_Processor", integer(32));
	fakes.wmi.answers.erase(std::string(CIMV2) + "select CSDVersion from Win32_OperatingSystem");
	EXPECT_EQ("Windows HOST-1 6.1.7601 Microsoft Windows 7 x86", run_item(orv_system_uname, "system.uname").result.str_value);

	const std::pair<int64_t, const char*> architectures[] = {{0, "x86"}, {6, "ia64"}, {5, "<unknown architecture>"}};
	for (const auto& [code, name] : architectures)
	{
		answer("select Architecture from Win32_Processor", integer(code));
		EXPECT_EQ(std::string("Windows HOST-1 6.1.7601 Microsoft Windows 7 ") + name,
				run_item(orv_system_uname, "system.uname").result.str_value);
	}

	// Without a width, 9 cannot be told apart as x86 or x64 and becomes unknown. Without a caption
	// the whole version is unknown, even though a service pack is answered.
	answer("select Architecture from Win32_Processor", integer(9));
	fakes.wmi.answers.erase(std::string(CIMV2) + "select AddressWidth from Win32_Processor");
	fakes.wmi.answers.erase(std::string(CIMV2) + "select Caption from Win32_OperatingSystem");
	answer("select CSDVersion from Win32_OperatingSystem", text("Service Pack 1"));
	EXPECT_EQ("Windows HOST-1 6.1.7601 <unknown version> <unknown architecture>",
			run_item(orv_system_uname, "system.uname").result.str_value);

	// The item still succeeds with no answers: every part but the leading word has a placeholder.
	fakes.wmi.answers.clear();
	item_outcome out = run_item(orv_system_uname, "system.uname");
	EXPECT_TRUE(out.ok());
	EXPECT_EQ("Windows <unknown nodename> <unknown release> <unknown version> <unknown architecture>",
			out.result.str_value);
}

}  // namespace

// Items that run in a data thread against a target that never answers: the
// threads left behind past Timeout are bounded, a request above the bound is
// refused at once, and the bound frees up as the late threads end.
#include "../testutil/gate.h"
#include "../testutil/run_item.h"
#include "../sysinfo_fixture.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

constexpr char too_many[] = "Too many timed-out requests are still running.";

// A volume and a WMI service that hold every call until the test opens the
// gate, counting the calls that reached them.
struct hanging_target
{
	gate held;
	std::atomic<int> entered{0};

	void hang()
	{
		entered++;
		held.wait_open();
	}
};

class hanging_volume : public fake_volumes
{
public:
	explicit hanging_volume(hanging_target& target) : target_(target) {}

	int space(const std::string&, orv_volume_space&) override
	{
		target_.hang();
		return FAIL;
	}

private:
	hanging_target& target_;
};

class hanging_wmi : public fake_wmi
{
public:
	explicit hanging_wmi(hanging_target& target) : target_(target) {}

	orv_wmi_value first_value(const std::string&, const std::string&, orv_wmi_form) override
	{
		target_.hang();
		return {};
	}

private:
	hanging_target& target_;
};

bool late_threads_drop_to_zero(std::chrono::seconds deadline)
{
	const auto until = std::chrono::steady_clock::now() + deadline;

	while (0 != orv_late_data_threads())
	{
		if (std::chrono::steady_clock::now() >= until)
			return false;
		std::this_thread::yield();
	}

	return true;
}

class late_data_threads : public empty_table
{
protected:
	winsys_fakes fakes;
};

TEST_F(late_data_threads, a_hung_target_holds_at_most_the_bound)
{
	struct
	{
		orv_metric_handler handler;
		const char* key;
		// What the target answers once it answers again.
		const char* answer;
	} const cases[] = {
		{orv_vfs_fs_size, "vfs.fs.size[C:,free]", "Cannot obtain filesystem information."},
		{orv_wmi_get, "wmi.get[root\\cimv2,select Caption from Win32_OperatingSystem]",
				"Cannot obtain WMI information."},
	};

	orv_metric_settings().timeout = 1;

	for (const auto& c : cases)
	{
		hanging_target target;
		hanging_volume volume(target);
		hanging_wmi wmi(target);

		orv_winsys().volumes = &volume;
		orv_winsys().wmi = &wmi;

		// As many requests as the bound allows, all at once, each given up
		// after Timeout.
		std::vector<std::thread> callers;
		std::atomic<int> timed_out{0};

		for (std::size_t i = 0; i < ORV_LATE_DATA_THREADS_MAX; i++)
		{
			callers.emplace_back([&]() {
				if ("Timeout while waiting for data." == run_item(c.handler, c.key).message())
					timed_out++;
			});
		}
		for (std::thread& caller : callers)
			caller.join();

		EXPECT_EQ(static_cast<int>(ORV_LATE_DATA_THREADS_MAX), timed_out.load()) << c.key;
		EXPECT_EQ(ORV_LATE_DATA_THREADS_MAX, orv_late_data_threads()) << c.key;

		// The next request is refused without waiting and without asking the
		// hung target again.
		EXPECT_EQ(too_many, run_item(c.handler, c.key).message()) << c.key;
		EXPECT_EQ(static_cast<int>(ORV_LATE_DATA_THREADS_MAX), target.entered.load()) << c.key;

		// Once the target answers, the late threads end and requests run again.
		target.held.open();
		ASSERT_TRUE(late_threads_drop_to_zero(std::chrono::seconds(30))) << c.key;
		EXPECT_EQ(c.answer, run_item(c.handler, c.key).message()) << c.key;

		orv_winsys().volumes = &fakes.volumes;
		orv_winsys().wmi = &fakes.wmi;
	}
}

}  // namespace

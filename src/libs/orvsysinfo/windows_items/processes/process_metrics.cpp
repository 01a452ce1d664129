// proc.num and proc_info: one snapshot per request, each matching process
// opened in turn.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

#include "item_checks.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{

constexpr char NO_SYSTEM_INFO[] = "Cannot obtain system information.";

// Names are compared whole, without regard to ASCII case: a long name is
// never cut, so it can only match itself.
bool same_name(std::string_view a, std::string_view b)
{
	// The sizes are compared first, so a name that merely begins another does not match: svc is
	// not svchost.exe.
	return a.size() == b.size() && 0 == orv_compare_nocase_n(a, b, a.size());
}

bool same_account(std::string_view a, std::string_view b)
{
	return same_name(a, b);
}

// The snapshot, after the version check that the process access rights
// depend on. METRIC_FAIL with the message set.
int take_snapshot(std::vector<orv_process_entry>& entries, orv_metric_result& result)
{
	const orv_winsys_facilities& f = orv_winsys();
	orv_windows_version version;

	// Both facilities are checked for null here, so a caller that got METRIC_OK may use the
	// process source without checking it again.
	if (nullptr == f.processes || SUCCEED != f.processes->snapshot(entries))
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	if (nullptr == f.system || SUCCEED != f.system->windows_version(version))
		return orv_metric_fail(result, "Cannot retrieve system version.");

	// A running system has processes, so an empty snapshot is taken as a failure and not as a
	// count of zero.
	if (entries.empty())
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	return METRIC_OK;
}

using attribute_reader = int (*)(orv_process& process, double& value);

// One row of the table below. The reader is a plain function pointer, which a lambda converts to
// only while it captures nothing.
struct attribute
{
	std::string_view name;
	attribute_reader read;
};

// Times are the system's 100-nanosecond counts, in whole milliseconds.
constexpr uint64_t ticks_to_ms(uint64_t ticks)
{
	// The remainder is dropped: 19999 ticks give 1 ms and 9999 give 0.
	return ticks / 10000;
}

// Fetches one record through the given member function and lets pick turn it into the value. The
// member is a template argument, so the lambdas in the table need no capture. On failure value is
// left as it was.
template <typename Record, int (orv_process::*Read)(Record&), typename Pick>
int read_with(orv_process& process, double& value, Pick pick)
{
	Record record;

	if (SUCCEED != (process.*Read)(record))
		return FAIL;

	value = pick(record);
	return SUCCEED;
}

// Both counts are fetched together, so a failure of either one fails gdiobj and userobj alike.
int read_gui(orv_process& process, double& value, bool gdi)
{
	uint64_t gdi_count = 0, user_count = 0;

	if (SUCCEED != process.gui_objects(gdi_count, user_count))
		return FAIL;

	value = static_cast<double>(gdi ? gdi_count : user_count);
	return SUCCEED;
}

// The attributes that proc_info accepts. The two memory sizes are divided by 1024 with the
// fraction kept, so 1536 bytes give 1.5, while the I/O sizes stay in bytes. A new attribute needs
// just a row here.
const std::array attributes{
	attribute{"vmsize", [](orv_process& p, double& v) {
		return read_with<orv_process_memory, &orv_process::memory>(
				p, v, [](const orv_process_memory& m) { return static_cast<double>(m.pagefile_bytes) / 1024; });
	}},
	attribute{"wkset", [](orv_process& p, double& v) {
		return read_with<orv_process_memory, &orv_process::memory>(
				p, v, [](const orv_process_memory& m) { return static_cast<double>(m.working_set_bytes) / 1024; });
	}},
	attribute{"pf", [](orv_process& p, double& v) {
		return read_with<orv_process_memory, &orv_process::memory>(
				p, v, [](const orv_process_memory& m) { return static_cast<double>(m.page_faults); });
	}},
	attribute{"ktime", [](orv_process& p, double& v) {
		return read_with<orv_process_times, &orv_process::times>(
				p, v, [](const orv_process_times& t) { return static_cast<double>(ticks_to_ms(t.kernel_100ns)); });
	}},
	attribute{"utime", [](orv_process& p, double& v) {
		return read_with<orv_process_times, &orv_process::times>(
				p, v, [](const orv_process_times& t) { return static_cast<double>(ticks_to_ms(t.user_100ns)); });
	}},
	attribute{"gdiobj", [](orv_process& p, double& v) { return read_gui(p, v, true); }},
	attribute{"userobj", [](orv_process& p, double& v) { return read_gui(p, v, false); }},
	attribute{"io_read_b", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.read_bytes); });
	}},
	attribute{"io_read_op", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.read_ops); });
	}},
	attribute{"io_write_b", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.write_bytes); });
	}},
	attribute{"io_write_op", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.write_ops); });
	}},
	attribute{"io_other_b", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.other_bytes); });
	}},
	attribute{"io_other_op", [](orv_process& p, double& v) {
		return read_with<orv_process_io, &orv_process::io>(
				p, v, [](const orv_process_io& io) { return static_cast<double>(io.other_ops); });
	}},
	attribute{"cpu_time", [](orv_process& p, double& v) {
		return read_with<orv_process_times, &orv_process::times>(p, v, [](const orv_process_times& t) {
			// Each time is cut to milliseconds before adding, so the result equals ktime plus
			// utime: 15000 and 15000 ticks give 1 + 1 = 2, not 3.
			return static_cast<double>(ticks_to_ms(t.kernel_100ns) + ticks_to_ms(t.user_100ns));
		});
	}},
};

enum class fold
{
	min,
	max,
	avg,
	sum,
};

// An empty name selects the average. An unknown one gives no value, which the caller reports as a
// bad parameter.
std::optional<fold> fold_by_name(std::string_view name)
{
	if (name.empty() || "avg" == name)
		return fold::avg;
	if ("min" == name)
		return fold::min;
	if ("max" == name)
		return fold::max;
	if ("sum" == name)
		return fold::sum;
	return std::nullopt;
}

}  // namespace

int orv_proc_num(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 2)
		return orv_metric_fail(result, "Too many parameters.");

	std::vector<orv_process_entry> entries;

	if (METRIC_OK != take_snapshot(entries, result))
		return METRIC_FAIL;

	const std::string_view name = orv_param_text(request, 0);
	const std::string_view user = orv_param_text(request, 1);
	orv_process_source& source = *orv_winsys().processes;
	uint64_t count = 0;

	for (const orv_process_entry& entry : entries)
	{
		// The name is tested first because it is already in the snapshot, while the user test has
		// to open the process. An empty name matches every entry.
		if (!name.empty() && !same_name(entry.name, name))
			continue;

		// Processes are opened only when a user was asked for, so without one, those that cannot
		// be opened are counted too.
		if (!user.empty())
		{
			const std::unique_ptr<orv_process> process = source.open(entry.pid);
			std::string account;

			// A process that has ended or refuses access cannot be shown to belong to the user. It
			// is left out and the item goes on.
			if (nullptr == process || SUCCEED != process->user(account) || !same_account(account, user))
				continue;
		}

		count++;
	}

	orv_result_set_uint(result, count);
	return METRIC_OK;
}

// Folds one attribute over all processes of a name into a single number. The attribute and the
// fold are checked before the snapshot, so a bad parameter costs no system call.
int orv_proc_info(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 3, result))
		return METRIC_FAIL;

	const std::string_view name = orv_param_text(request, 0);

	std::string_view attribute_name = orv_param_text(request, 1);

	if (attribute_name.empty())
		attribute_name = "vmsize";

	// Attribute names must match exactly, including case, unlike process names.
	const auto attr = std::find_if(attributes.begin(), attributes.end(),
			[attribute_name](const attribute& a) { return a.name == attribute_name; });

	if (attributes.end() == attr)
		return orv_metric_fail(result, "Invalid second parameter.");

	const std::optional<fold> how = fold_by_name(orv_param_text(request, 2));

	if (!how)
		return orv_metric_fail(result, "Invalid third parameter.");

	std::vector<orv_process_entry> entries;

	if (METRIC_OK != take_snapshot(entries, result))
		return METRIC_FAIL;

	orv_process_source& source = *orv_winsys().processes;
	double folded = 0.0;
	uint64_t counted = 0;

	for (const orv_process_entry& entry : entries)
	{
		// There is no match-all here: an empty name is compared like any other, unlike in
		// proc.num.
		if (!same_name(entry.name, name))
			continue;

		const std::unique_ptr<orv_process> process = source.open(entry.pid);

		// A process that cannot be opened is passed over, but one that opens and then cannot be
		// read fails the whole item below.
		if (nullptr == process)
			continue;

		double value = 0.0;

		if (SUCCEED != attr->read(*process, value))
			return orv_metric_fail(result, "Cannot obtain process information.");

		// The first value is taken as it is; otherwise min would stay at the initial 0. The
		// average is kept running: 10, 20 and 60 give 10, then (1 * 10 + 20) / 2 = 15, then (2 *
		// 15 + 60) / 3 = 30.
		if (0 == counted)
			folded = value;
		else if (fold::min == *how)
			folded = std::min(folded, value);
		else if (fold::max == *how)
			folded = std::max(folded, value);
		else if (fold::sum == *how)
			folded += value;
		else
			folded = (static_cast<double>(counted) * folded + value) / static_cast<double>(counted + 1);

		// Raised after the fold, which needs the number of values before this one. Skipped
		// processes do not count and so do not pull the average down.
		counted++;
	}

	// When no process matched or none could be opened, the answer is 0 and the item still
	// succeeds.
	orv_result_set_dbl(result, folded);
	return METRIC_OK;
}

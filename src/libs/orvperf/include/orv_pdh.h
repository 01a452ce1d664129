// A small interface over the performance data helper (pdh.dll): queries,
// counters, raw samples and their calculation, and names by index. The
// Windows build talks to pdh.dll through the table of optional functions;
// the native build has no performance data, and tests install a fake.
// Included by orvperf.h.
#ifndef ORV_PDH_H
#define ORV_PDH_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A status as the helper returns it (0 is success).
using orv_pdh_status = uint32_t;

// The statuses that the collector tells apart.
constexpr orv_pdh_status ORV_PDH_CSTATUS_VALID_DATA = 0x00000000;
constexpr orv_pdh_status ORV_PDH_CSTATUS_NEW_DATA = 0x00000001;
constexpr orv_pdh_status ORV_PDH_CSTATUS_NO_INSTANCE = 0x800007D1;
constexpr orv_pdh_status ORV_PDH_NO_DATA = 0x800007D5;
constexpr orv_pdh_status ORV_PDH_CALC_NEGATIVE_DENOMINATOR = 0x800007D6;
constexpr orv_pdh_status ORV_PDH_CALC_NEGATIVE_VALUE = 0x800007D8;
constexpr orv_pdh_status ORV_PDH_CSTATUS_NO_OBJECT = 0xC0000BB8;
constexpr orv_pdh_status ORV_PDH_CSTATUS_NO_COUNTER = 0xC0000BB9;
constexpr orv_pdh_status ORV_PDH_CSTATUS_INVALID_DATA = 0xC0000BBA;
constexpr orv_pdh_status ORV_PDH_INVALID_HANDLE = 0xC0000BBC;
constexpr orv_pdh_status ORV_PDH_FUNCTION_NOT_FOUND = 0xC0000BBE;
constexpr orv_pdh_status ORV_PDH_INVALID_PATH = 0xC0000BC4;

using orv_pdh_query = void*;
using orv_pdh_counter = void*;

// One raw sample of a counter.
struct orv_pdh_raw
{
	orv_pdh_status status = 0;  // the sample's own status: 0 valid, 1 new data
	int64_t time_stamp = 0;
	int64_t first = 0;
	int64_t second = 0;
	uint32_t multi_count = 0;
	// The counter's type says its value is a difference of two samples (a
	// rate, or an average over an interval): one sample alone gives nothing.
	bool needs_previous = false;
};

// A calculated value and its status.
struct orv_pdh_value
{
	orv_pdh_status status = 0;
	double value = 0.0;
};

class orv_pdh
{
public:
	virtual ~orv_pdh() = default;

	// False where the system has no performance data at all.
	virtual bool available() const { return true; }
	virtual orv_pdh_status open_query(orv_pdh_query& query) = 0;
	virtual orv_pdh_status close_query(orv_pdh_query query) = 0;
	// path is UTF-8.
	virtual orv_pdh_status add_counter(orv_pdh_query query, const std::string& path, orv_pdh_counter& counter) = 0;
	virtual orv_pdh_status remove_counter(orv_pdh_counter counter) = 0;
	virtual orv_pdh_status validate_path(const std::string& path) = 0;
	virtual orv_pdh_status collect(orv_pdh_query query) = 0;
	virtual orv_pdh_status get_raw(orv_pdh_counter counter, orv_pdh_raw& raw) = 0;
	// The value of the newest sample against the previous one, as a double
	// without the 100 cap. Both samples are always given: a counter that
	// needs no previous sample is given its newest sample twice.
	virtual orv_pdh_status calculate(orv_pdh_counter counter, const orv_pdh_raw& newest, const orv_pdh_raw& previous,
			orv_pdh_value& value) = 0;
	// The localised name of an object or counter index, in UTF-8.
	virtual orv_pdh_status lookup_name(unsigned index, std::string& name) = 0;
	// The localised form of a counter path written with the English names
	// (for objects that have no fixed index), in UTF-8.
	virtual orv_pdh_status localize_path(const std::string& english, std::string& localized) = 0;
	virtual std::string error_text(orv_pdh_status status) = 0;
};

// The interface in use: the installed one, else the system's.
orv_pdh& orv_pdh_api();
// Installs pdh (not owned) in place of the system's; nullptr goes back to the
// system's. Only while no other thread uses performance counters.
void orv_pdh_install(orv_pdh* pdh);
// The system's implementation (per platform).
orv_pdh& orv_pdh_system();

// The calls of the interface, for failure injection in the fake.
enum class orv_pdh_call
{
	open_query,
	add_counter,
	validate_path,
	collect,
	get_raw,
	calculate,
	lookup_name,
	localize_path,
};

// One scripted sample of the fake.
struct orv_pdh_fake_sample
{
	int64_t value = 0;
	orv_pdh_status raw_status = 0;   // status returned by get_raw for this sample
	orv_pdh_status calc_status = 0;  // status returned by calculate for this sample
};

// A fake helper for tests and benchmarks. Each known path has a script of
// samples: every collection of a query moves each of its counters to the next
// sample (the last one repeats). An instant counter's value is its sample; a
// rate counter's value is the difference of its last two samples per
// collection. Unknown paths cannot be added (no counter). Any call can be made
// to fail with a given status. Handles are counted so that leaks show.
// Thread-safe.
class orv_pdh_fake final : public orv_pdh
{
public:
	void add_path(const std::string& path, std::vector<orv_pdh_fake_sample> script, bool rate = false);
	void add_path_values(const std::string& path, const std::vector<int64_t>& values, bool rate = false);
	// validate_path (and so adding) answers status for path.
	void set_validate_status(const std::string& path, orv_pdh_status status);
	void set_name(unsigned index, const std::string& name);
	// localize_path answers localized for english; other paths have no object.
	void set_localized_path(const std::string& english, const std::string& localized);
	// Fails the next count calls (-1: all of them) with status.
	void fail(orv_pdh_call call, orv_pdh_status status, int count = -1);

	int open_queries() const;
	int open_counters() const;
	// calculate calls made for counters of path.
	int calculate_calls(const std::string& path) const;
	int lookup_calls() const;
	int collect_calls() const;

	orv_pdh_status open_query(orv_pdh_query& query) override;
	orv_pdh_status close_query(orv_pdh_query query) override;
	orv_pdh_status add_counter(orv_pdh_query query, const std::string& path, orv_pdh_counter& counter) override;
	orv_pdh_status remove_counter(orv_pdh_counter counter) override;
	orv_pdh_status validate_path(const std::string& path) override;
	orv_pdh_status collect(orv_pdh_query query) override;
	orv_pdh_status get_raw(orv_pdh_counter counter, orv_pdh_raw& raw) override;
	orv_pdh_status calculate(orv_pdh_counter counter, const orv_pdh_raw& newest, const orv_pdh_raw& previous,
			orv_pdh_value& value) override;
	orv_pdh_status lookup_name(unsigned index, std::string& name) override;
	orv_pdh_status localize_path(const std::string& english, std::string& localized) override;
	std::string error_text(orv_pdh_status status) override;

private:
	struct script
	{
		std::vector<orv_pdh_fake_sample> samples;
		bool rate = false;
		int calculate_calls = 0;
	};
	struct counter
	{
		uintptr_t query = 0;
		script* path = nullptr;
		std::size_t next = 0;        // next sample of the script
		bool collected = false;
		orv_pdh_fake_sample current;
		int64_t time_stamp = 0;
	};
	struct query_state
	{
		std::vector<uintptr_t> counters;
		int64_t collections = 0;
	};
	struct failure
	{
		orv_pdh_status status = 0;
		int count = 0;
	};

	bool failing(orv_pdh_call call, orv_pdh_status& status);

	mutable std::mutex lock_;
	std::map<std::string, script> paths_;
	std::map<std::string, orv_pdh_status> validate_;
	std::map<unsigned, std::string> names_;
	std::map<std::string, std::string> localized_;
	std::map<orv_pdh_call, failure> failures_;
	std::map<uintptr_t, query_state> queries_;
	std::map<uintptr_t, counter> counters_;
	uintptr_t next_handle_ = 1;
	int lookups_ = 0;
	int collects_ = 0;
};

#endif

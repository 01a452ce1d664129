// The native build has no performance data: the collector does not start,
// its readers say so, and every call fails.
#include "orv_pdh.h"

namespace
{
// Stands in for the system's helper where none exists, so the collector builds and runs unchanged.
// It holds no state, and output parameters are left untouched by its failing calls.
class no_pdh final : public orv_pdh
{
public:
	// init_perf_collector() asks this first and returns FAIL without opening a query.
	bool available() const override { return false; }
	orv_pdh_status open_query(orv_pdh_query&) override { return ORV_PDH_FUNCTION_NOT_FOUND; }
	// No query or counter can ever be opened here, so whatever handle arrives is invalid; calls
	// that take no handle report a missing function instead.
	orv_pdh_status close_query(orv_pdh_query) override { return ORV_PDH_INVALID_HANDLE; }
	orv_pdh_status add_counter(orv_pdh_query, const std::string&, orv_pdh_counter&) override
	{
		return ORV_PDH_FUNCTION_NOT_FOUND;
	}
	orv_pdh_status remove_counter(orv_pdh_counter) override { return ORV_PDH_INVALID_HANDLE; }
	orv_pdh_status validate_path(const std::string&) override { return ORV_PDH_FUNCTION_NOT_FOUND; }
	orv_pdh_status collect(orv_pdh_query) override { return ORV_PDH_INVALID_HANDLE; }
	orv_pdh_status get_raw(orv_pdh_counter, orv_pdh_raw&) override { return ORV_PDH_INVALID_HANDLE; }
	orv_pdh_status calculate(orv_pdh_counter, const orv_pdh_raw&, const orv_pdh_raw&, orv_pdh_value&) override
	{
		return ORV_PDH_INVALID_HANDLE;
	}
	orv_pdh_status lookup_name(unsigned, std::string&) override { return ORV_PDH_FUNCTION_NOT_FOUND; }
	orv_pdh_status localize_path(const std::string&, std::string&) override { return ORV_PDH_FUNCTION_NOT_FOUND; }
	std::string error_text(orv_pdh_status) override { return "Performance counters are not available on this system."; }
};
}  // namespace

orv_pdh& orv_pdh_system()
{
	static no_pdh pdh;
	return pdh;
}

// wmi.get, and the text query that system.uname shares.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

#include "orvlog.h"

#include <cmath>

namespace
{

constexpr char NO_WMI_INFO[] = "Cannot obtain WMI information.";

// The body of wmi.get in its data thread. The thread ends right after, so
// the COM initialisation it made is undone here, by the thread that made it.
int wmi_get_in_data_thread(const orv_item_request& request, orv_metric_result& result)
{
	const int rc = orv_wmi_get_direct(request, result);
	orv_com_release();
	return rc;
}

}  // namespace

int orv_wmi_get(const orv_item_request& request, orv_metric_result& result)
{
	// A query that runs long must not hold the listener past Timeout.
	return orv_execute_threaded_metric(wmi_get_in_data_thread, request, result);
}

int orv_wmi_get_direct(const orv_item_request& request, orv_metric_result& result)
{
	if (2 != request.param_count())
		return orv_metric_fail(result, "Invalid number of parameters.");

	const orv_winsys_facilities& f = orv_winsys();

	if (nullptr == f.com || nullptr == f.wmi || SUCCEED != orv_com_ready(*f.com))
		return orv_metric_fail(result, "Cannot initialize COM library.");

	const orv_wmi_value value = f.wmi->first_value(request.params[0], request.params[1], orv_wmi_form::typed);

	switch (value.kind)
	{
		case orv_wmi_kind::integer:
			orv_result_set_uint(result, static_cast<uint64_t>(value.integer));
			return METRIC_OK;
		case orv_wmi_kind::floating:
			// No item answers NaN or infinity.
			if (!std::isfinite(value.floating))
				return orv_metric_fail(result, NO_WMI_INFO);
			orv_result_set_dbl(result, value.floating);
			return METRIC_OK;
		case orv_wmi_kind::text:
			orv_result_set_text(result, value.text);
			return METRIC_OK;
		default:
			return orv_metric_fail(result, NO_WMI_INFO);
	}
}

std::optional<std::string> orv_wmi_query_text(const std::string& wmi_namespace, const std::string& query)
{
	const orv_winsys_facilities& f = orv_winsys();

	if (nullptr == f.com || nullptr == f.wmi || SUCCEED != orv_com_ready(*f.com))
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot initialize COM library for querying WMI");
		return std::nullopt;
	}

	orv_wmi_value value = f.wmi->first_value(wmi_namespace, query, orv_wmi_form::text);

	if (orv_wmi_kind::text != value.kind)
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot get WMI result");
		return std::nullopt;
	}

	return std::move(value.text);
}

// One value of a counter from a private query, independent of the collector.
#include "perf_internal.h"

#include "orvlog.h"

namespace
{
// Removes the counter and closes the query on every path.
class private_query
{
public:
	explicit private_query(orv_pdh& pdh) : pdh_(pdh) {}
	~private_query()
	{
		if (nullptr != counter_)
			pdh_.remove_counter(counter_);
		if (nullptr != query_)
			pdh_.close_query(query_);
	}
	private_query(const private_query&) = delete;
	private_query& operator=(const private_query&) = delete;

	orv_pdh_status open(const std::string& counterpath)
	{
		orv_pdh_status status = pdh_.open_query(query_);

		if (0 != status)
		{
			query_ = nullptr;
			return status;
		}

		status = pdh_.add_counter(query_, counterpath, counter_);

		if (0 != status)
			counter_ = nullptr;

		return status;
	}

	// Collects and reads one sample.
	orv_pdh_status sample(orv_pdh_raw& raw)
	{
		orv_pdh_status status = pdh_.collect(query_);

		if (0 == status)
			status = pdh_.get_raw(counter_, raw);

		if (0 == status && ORV_PDH_CSTATUS_NEW_DATA < raw.status)
			status = raw.status;

		return status;
	}

	orv_pdh_status calculate(const orv_pdh_raw& newest, const orv_pdh_raw& previous, double& value)
	{
		orv_pdh_value result;
		orv_pdh_status status = pdh_.calculate(counter_, newest, previous, result);

		if (0 == status && ORV_PDH_CSTATUS_NEW_DATA < result.status)
			status = result.status;

		if (0 == status)
			value = result.value;

		return status;
	}

private:
	orv_pdh& pdh_;
	orv_pdh_query query_ = nullptr;
	orv_pdh_counter counter_ = nullptr;
};
}  // namespace

orv_pdh_status compute_counter_value(const char* counterpath, double& value)
{
	orv_pdh& pdh = orv_pdh_api();
	private_query query(pdh);
	orv_pdh_raw first, second;
	orv_pdh_status status = query.open(counterpath);

	if (0 == status)
		status = query.sample(first);

	if (0 == status)
	{
		// A difference of samples needs a second one; one sample alone is
		// never handed to the calculation as if it were two.
		status = first.needs_previous ? ORV_PDH_CSTATUS_INVALID_DATA : query.calculate(first, first, value);

		if (ORV_PDH_CSTATUS_INVALID_DATA == status)
		{
			perf_sleep(1000);
			status = query.sample(second);

			if (0 == status)
				status = query.calculate(second, first, value);
		}
	}

	if (0 != status)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s(): cannot calculate counter value '%s': %s", __func__, counterpath,
				pdh.error_text(status).c_str());
	}

	return status;
}

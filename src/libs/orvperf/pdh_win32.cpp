// The performance data helper of the system: pdh.dll, whose functions are
// looked up at start into the table of optional functions. A missing
// function makes its calls fail with PDH_FUNCTION_NOT_FOUND.
#include "orv_pdh.h"

#include <pdh.h>
#include <pdhmsg.h>
#include <winperf.h>

#include "orv_encoding.h"
#include "orv_win32_functions.h"
#include "orvlog.h"

#include <vector>

namespace
{
// Room for a localised name, in wide characters.
constexpr DWORD name_chars = 1024;

// Forwards each call to pdh.dll and translates between its types and the portable ones: UTF-8 to
// wide strings, and raw samples field by field. Raw values pass from get_raw() to the caller, who
// keeps them and hands two back to calculate(), where to_system() rebuilds the system's records.
// Calls return the helper's own status, and the status of a sample or a calculated value travels
// separately inside the result. The object keeps no state; handles belong to the caller, who must
// close them.
class system_pdh final : public orv_pdh
{
public:
	orv_pdh_status open_query(orv_pdh_query& query) override
	{
		if (nullptr == orv_win32().PdhOpenQueryW)
			return PDH_FUNCTION_NOT_FOUND;

		PDH_HQUERY handle = nullptr;
		const PDH_STATUS status = orv_win32().PdhOpenQueryW(nullptr, 0, &handle);

		// The caller's handle is written only on success, so a failed open leaves it as it was.
		if (ERROR_SUCCESS == status)
			query = handle;

		return static_cast<orv_pdh_status>(status);
	}

	orv_pdh_status close_query(orv_pdh_query query) override
	{
		if (nullptr == orv_win32().PdhCloseQuery)
			return PDH_FUNCTION_NOT_FOUND;

		return static_cast<orv_pdh_status>(orv_win32().PdhCloseQuery(query));
	}

	orv_pdh_status add_counter(orv_pdh_query query, const std::string& path, orv_pdh_counter& counter) override
	{
		if (nullptr == orv_win32().PdhAddCounterW)
			return PDH_FUNCTION_NOT_FOUND;

		const std::wstring wpath = orv_utf8_to_wide(path);
		PDH_HCOUNTER handle = nullptr;
		const PDH_STATUS status = orv_win32().PdhAddCounterW(query, wpath.c_str(), 0, &handle);

		// pdh_register_counter() relies on this: after a failed add its handle is still null and
		// there is nothing to remove.
		if (ERROR_SUCCESS == status)
			counter = handle;

		return static_cast<orv_pdh_status>(status);
	}

	orv_pdh_status remove_counter(orv_pdh_counter counter) override
	{
		if (nullptr == orv_win32().PdhRemoveCounter)
			return PDH_FUNCTION_NOT_FOUND;

		return static_cast<orv_pdh_status>(orv_win32().PdhRemoveCounter(counter));
	}

	orv_pdh_status validate_path(const std::string& path) override
	{
		if (nullptr == orv_win32().PdhValidatePathW)
			return PDH_FUNCTION_NOT_FOUND;

		const std::wstring wpath = orv_utf8_to_wide(path);
		return static_cast<orv_pdh_status>(orv_win32().PdhValidatePathW(wpath.c_str()));
	}

	orv_pdh_status collect(orv_pdh_query query) override
	{
		if (nullptr == orv_win32().PdhCollectQueryData)
			return PDH_FUNCTION_NOT_FOUND;

		return static_cast<orv_pdh_status>(orv_win32().PdhCollectQueryData(query));
	}

	orv_pdh_status get_raw(orv_pdh_counter counter, orv_pdh_raw& raw) override
	{
		if (nullptr == orv_win32().PdhGetRawCounterValue)
			return PDH_FUNCTION_NOT_FOUND;

		PDH_RAW_COUNTER value{};
		DWORD type = 0;
		const PDH_STATUS status = orv_win32().PdhGetRawCounterValue(counter, &type, &value);

		if (ERROR_SUCCESS != status)
			return static_cast<orv_pdh_status>(status);

		raw.status = value.CStatus;
		// The two unsigned halves are joined into one 64-bit number: high 1 and low 2 give
		// 4294967298. The cast comes before the shift, as shifting a 32-bit value by 32 would be
		// undefined.
		raw.time_stamp = static_cast<int64_t>(value.TimeStamp.dwHighDateTime) << 32 | value.TimeStamp.dwLowDateTime;
		raw.first = value.FirstValue;
		raw.second = value.SecondValue;
		raw.multi_count = value.MultiCount;
		// Either flag marks a counter whose value is computed from the difference of two samples.
		// sample_counter() uses this to hold back the calculation until it has a second one.
		raw.needs_previous = 0 != (type & (PERF_DELTA_COUNTER | PERF_DELTA_BASE));
		return 0;
	}

	orv_pdh_status calculate(orv_pdh_counter counter, const orv_pdh_raw& newest, const orv_pdh_raw& previous,
			orv_pdh_value& value) override
	{
		if (nullptr == orv_win32().PdhCalculateCounterFromRawValue)
			return PDH_FUNCTION_NOT_FOUND;

		PDH_RAW_COUNTER raw1 = to_system(newest);
		PDH_RAW_COUNTER raw2 = to_system(previous);
		PDH_FMT_COUNTERVALUE result{};
		// Without PDH_FMT_NOCAP100 the helper would cut percentages at 100, though some, such as a
		// process's time over several processors, can exceed it. The newest sample goes first and
		// the previous one second.
		const PDH_STATUS status = orv_win32().PdhCalculateCounterFromRawValue(counter,
				PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, &raw1, &raw2, &result);

		value.status = result.CStatus;
		value.value = result.doubleValue;
		return static_cast<orv_pdh_status>(status);
	}

	orv_pdh_status lookup_name(unsigned index, std::string& name) override
	{
		if (nullptr == orv_win32().PdhLookupPerfNameByIndexW)
			return PDH_FUNCTION_NOT_FOUND;

		wchar_t buffer[name_chars];
		DWORD size = name_chars;
		const PDH_STATUS status = orv_win32().PdhLookupPerfNameByIndexW(nullptr, index, buffer, &size);

		if (ERROR_SUCCESS != status)
			return static_cast<orv_pdh_status>(status);

		// Keeps the conversion within the buffer even if the name came back without a terminator.
		buffer[name_chars - 1] = L'\0';
		name = orv_wide_to_utf8(buffer);
		return 0;
	}

	// The helper documents the way to a localised path: add the counter by
	// its English path (PdhAddEnglishCounter, which accepts an instance that
	// does not exist yet) to a query of its own and read back the counter's
	// full path, which it gives in the system's language.
	orv_pdh_status localize_path(const std::string& english, std::string& localized) override
	{
		const orv_win32_functions& f = orv_win32();

		if (nullptr == f.PdhOpenQueryW || nullptr == f.PdhCloseQuery || nullptr == f.PdhAddEnglishCounterW ||
				nullptr == f.PdhGetCounterInfoW)
		{
			return PDH_FUNCTION_NOT_FOUND;
		}

		PDH_HQUERY query = nullptr;
		PDH_STATUS status = f.PdhOpenQueryW(nullptr, 0, &query);

		if (ERROR_SUCCESS != status)
			return static_cast<orv_pdh_status>(status);

		const std::wstring wpath = orv_utf8_to_wide(english);
		PDH_HCOUNTER counter = nullptr;

		if (ERROR_SUCCESS == (status = f.PdhAddEnglishCounterW(query, wpath.c_str(), 0, &counter)))
		{
			// The record's size is asked first: with a size of 0 the helper
			// answers PDH_MORE_DATA and the size in bytes it needs.
			DWORD size = 0;
			status = f.PdhGetCounterInfoW(counter, FALSE, &size, nullptr);

			// PDH_STATUS is signed while PDH_MORE_DATA is an unsigned constant; the cast makes
			// both sides of the comparison the same type.
			if (PDH_MORE_DATA == static_cast<DWORD>(status) && 0 < size)
			{
				// Elements of 8 bytes give the record the alignment its pointers and 64-bit fields
				// need. The division rounds down, hence the extra element: 20 bytes take 3
				// elements, or 24 bytes.
				std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
				auto* info = reinterpret_cast<PDH_COUNTER_INFO_W*>(buffer.data());

				status = f.PdhGetCounterInfoW(counter, FALSE, &size, info);

				// szFullPath points into the buffer, so the text has to be converted before the
				// buffer goes out of scope.
				if (ERROR_SUCCESS == status && nullptr != info->szFullPath)
					localized = orv_wide_to_utf8(info->szFullPath);
				else if (ERROR_SUCCESS == status)
					status = PDH_CSTATUS_NO_OBJECT;
			}
			else if (ERROR_SUCCESS == status)
				status = PDH_CSTATUS_NO_OBJECT;
		}

		// Closing the query removes its counter too.
		f.PdhCloseQuery(query);
		// This is the status of the steps above; the result of closing is ignored so that it
		// cannot hide an earlier failure.
		return static_cast<orv_pdh_status>(status);
	}

	std::string error_text(orv_pdh_status status) override
	{
		// PDH messages are stored in the library itself, not in the system's general message
		// table, so the module has to be named.
		return orv_module_error_text(status, "PDH.DLL");
	}

private:
	// The reverse of the translation in get_raw(). The time stamp is split as an unsigned number:
	// 4294967298 becomes high 1 and low 2 again.
	static PDH_RAW_COUNTER to_system(const orv_pdh_raw& raw)
	{
		PDH_RAW_COUNTER value{};
		value.CStatus = raw.status;
		value.TimeStamp.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(raw.time_stamp) & 0xFFFFFFFFu);
		value.TimeStamp.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(raw.time_stamp) >> 32);
		value.FirstValue = raw.first;
		value.SecondValue = raw.second;
		value.MultiCount = raw.multi_count;
		return value;
	}
};
}  // namespace

orv_pdh& orv_pdh_system()
{
	static system_pdh pdh;
	return pdh;
}

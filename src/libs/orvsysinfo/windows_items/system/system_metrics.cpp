// system.localtime, system.uname and system.sw.arch.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

#include <cstdlib>
#include <optional>

namespace
{

constexpr int SEC_PER_DAY = 86400;

int days_in_year(int year)
{
	return SUCCEED == orv_leap_year(year) ? 366 : 365;
}

// Local time minus UTC, in seconds, from the two broken-down forms of one
// instant.
int utc_offset(const orv_broken_time& local, const orv_broken_time& utc)
{
	// Seconds are left out, so the offset is in whole minutes. For local 1 January 2026 01:00 and
	// UTC 31 December 2025 23:00 this gives (0 - 364) * 86400 - 22 * 3600 = -31528800; adding the
	// 365 days of 2025 below makes it 7200, two hours ahead.
	int offset = (local.year_day - utc.year_day) * SEC_PER_DAY + (local.hour - utc.hour) * 3600 +
			(local.minute - utc.minute) * 60;

	// Around the new year the days of the year belong to different years.
	if (local.year < utc.year)
		offset -= days_in_year(local.year) * SEC_PER_DAY;
	else if (local.year > utc.year)
		offset += days_in_year(utc.year) * SEC_PER_DAY;

	return offset;
}

// Names the processor from two WMI answers. An absent or unparsable architecture gives the unknown
// text, and the width matters for code 9 only.
std::string architecture_text(const std::optional<std::string>& architecture,
		const std::optional<std::string>& width)
{
	constexpr char unknown[] = "<unknown architecture>";
	unsigned code = 0;

	if (!architecture || SUCCEED != orv_parse_unsigned(architecture->c_str(), ORV_PARSE_UNLIMITED, &code))
		return unknown;

	switch (code)
	{
		case 0:
			return "x86";
		case 6:
			return "ia64";
		case 9:
			// The processor's code alone does not settle it: with an address width of 32 it is
			// reported as x86, and any other width counts as x64.
			if (!width)
				return unknown;
			return "32" == *width ? "x86" : "x64";
		default:
			return unknown;
	}
}

}  // namespace

std::string orv_format_local_time(const orv_time_now& now)
{
	// The sign is printed apart, so hours and minutes come from the absolute value: -12600 gives
	// 12600 / 3600 = 3 and 1800 / 60 = 30, hence "-03:30".
	const int offset = utc_offset(now.local, now.utc);
	const int magnitude = std::abs(offset);

	// A one-character sign field: "%c" writes what a width of one would.
	return orv_format("%04d-%02d-%02d,%02d:%02d:%02d.%03ld,%c%02d:%02d", now.local.year, now.local.month,
			now.local.day, now.local.hour, now.local.minute, now.local.second,
			static_cast<long>(now.milliseconds), offset >= 0 ? '+' : '-', magnitude / 3600,
			magnitude % 3600 / 60);
}

// The type decides the kind of value as well: "utc" or nothing gives the seconds since 1970 as a
// number, "local" gives a formatted text.
int orv_system_localtime(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 1)
		return orv_metric_fail(result, "Too many parameters.");

	const std::string_view type = orv_param_text(request, 0);
	const bool utc = type.empty() || "utc" == type;

	if (!utc && "local" != type)
		return orv_metric_fail(result, "Invalid first parameter.");

	orv_system_source* source = orv_winsys().system;
	orv_time_now now;

	if (nullptr == source || SUCCEED != source->now(now))
		return orv_metric_fail(result, "Cannot obtain system information.");

	if (utc)
		orv_result_set_uint(result, now.seconds);
	else
		orv_result_set_str(result, orv_format_local_time(now));

	return METRIC_OK;
}

// Succeeds even when WMI answers nothing: each property is queried on its own, and one that is
// absent only puts its placeholder in the text.
int orv_system_uname(const orv_item_request&, orv_metric_result& result)
{
	const std::string ns = "root\\cimv2";
	const auto os = [&ns](const char* property) {
		return orv_wmi_query_text(ns, std::string("select ") + property + " from Win32_OperatingSystem");
	};

	const std::optional<std::string> node = os("CSName"), release = os("Version"), caption = os("Caption"),
			service_pack = os("CSDVersion"),
			architecture = orv_wmi_query_text(ns, "select Architecture from Win32_Processor"),
			width = orv_wmi_query_text(ns, "select AddressWidth from Win32_Processor");

	// The service pack brings its own leading space, so without one no double space appears before
	// the architecture.
	const bool with_pack = caption && service_pack;

	orv_result_set_str(result,
			orv_format("%s %s %s %s%s%s %s", "Windows", node ? node->c_str() : "<unknown nodename>",
					release ? release->c_str() : "<unknown release>",
					caption ? caption->c_str() : "<unknown version>", with_pack ? " " : "",
					with_pack ? service_pack->c_str() : "", architecture_text(architecture, width).c_str()));
	return METRIC_OK;
}

int orv_system_sw_arch(const orv_item_request&, orv_metric_result& result)
{
	orv_system_source* source = orv_winsys().system;
	// A missing source becomes ~0U, which matches no case below and so ends in the same failure as
	// an unknown code.
	const unsigned code = nullptr == source ? ~0U : source->native_architecture();

	switch (code)
	{
		case 0:
			orv_result_set_str(result, "x86");
			return METRIC_OK;
		case 6:
			orv_result_set_str(result, "Intel Itanium-based");
			return METRIC_OK;
		case 9:
			orv_result_set_str(result, "x64");
			return METRIC_OK;
		default:
			return orv_metric_fail(result, "Unknown processor architecture.");
	}
}

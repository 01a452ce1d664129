// The severity tables of the two interfaces: the code that is sent and the
// text that the filters match.
#include "eventlog.h"

eventlog_severity classic_severity(unsigned event_type)
{
	switch (event_type)
	{
		case 0:  // success
		case 4:  // information
			return {1, "Information"};
		case 1:
			return {4, "Error"};
		case 2:
			return {2, "Warning"};
		case 8:
			return {8, "Success Audit"};
		case 16:
			return {7, "Failure Audit"};
		default:
			return {static_cast<uint16_t>(event_type), ""};
	}
}

eventlog_severity query_severity(unsigned level, uint64_t keywords)
{
	switch (level)
	{
		case 0:  // log always
		case 4:  // information
			if (0 != (keywords & EVENTLOG_KEYWORD_AUDIT_FAILURE))
				return {7, "Failure Audit"};
			if (0 != (keywords & EVENTLOG_KEYWORD_AUDIT_SUCCESS))
				return {8, "Success Audit"};
			return {1, "Information"};
		case 1:
			return {9, "Critical"};
		case 2:
			return {4, "Error"};
		case 3:
			return {2, "Warning"};
		case 5:
			return {10, "Verbose"};
		default:
			return {static_cast<uint16_t>(level), ""};
	}
}

eventlog_severity record_severity(eventlog_api api, const eventlog_record& record)
{
	return eventlog_api::classic == api ? classic_severity(record.level)
			: query_severity(record.level, record.keywords);
}

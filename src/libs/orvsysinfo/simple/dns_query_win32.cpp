// The DNS query through the system's DNS client (DnsQuery_W); the records of
// the answer section are copied into plain records.
#include "dns_records.h"

#include "orvcommon.h"

#include <winsock2.h>
#include <windows.h>
#include <windns.h>

#include <memory>

namespace
{

// Runs one query through DnsQuery_W and turns the linked list it yields into dns_record values.
// dns_query() gives the list to a unique_ptr with this deleter, which frees it on success and
// failure alike, and copy_record() copies the fields that matter for each type. The text is
// converted to UTF-8 strings of its own, so records stays valid after the list is freed.
struct record_list_deleter
{
	void operator()(DNS_RECORDW* list) const { DnsRecordListFree(list, DnsFreeRecordList); }
};

std::string utf8(const wchar_t* text)
{
	return nullptr != text ? orv_wide_to_utf8(text) : std::string();
}

void copy_strings(const DNS_TXT_DATAW& data, dns_record& rec)
{
	for (DWORD i = 0; i < data.dwStringCount; i++)
		rec.strings.push_back(utf8(data.pStringArray[i]));
}

dns_record copy_record(const DNS_RECORDW& r)
{
	dns_record rec;

	rec.owner = utf8(r.pName);
	rec.type = r.wType;

	switch (r.wType)
	{
		case DNS_TYPE_A:
		{
			// The address is kept in network byte order, so its first byte in memory is the first
			// dotted part and no swap is needed.
			auto* b = reinterpret_cast<const unsigned char*>(&r.Data.A.IpAddress);

			rec.address = orv_format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
			break;
		}
		case DNS_TYPE_NS:
		case DNS_TYPE_MD:
		case DNS_TYPE_MF:
		case DNS_TYPE_CNAME:
		case DNS_TYPE_MB:
		case DNS_TYPE_MG:
		case DNS_TYPE_MR:
		case DNS_TYPE_PTR:
			// These types share one layout in the data union, a single host name, so the PTR
			// member serves them all.
			rec.names.push_back(utf8(r.Data.PTR.pNameHost));
			break;
		case DNS_TYPE_SOA:
			rec.names.push_back(utf8(r.Data.SOA.pNamePrimaryServer));
			rec.names.push_back(utf8(r.Data.SOA.pNameAdministrator));
			// The order matters: append_data() prints these values by position.
			rec.numbers = {r.Data.SOA.dwSerialNo, r.Data.SOA.dwRefresh, r.Data.SOA.dwRetry, r.Data.SOA.dwExpire,
					r.Data.SOA.dwDefaultTtl};
			break;
		case DNS_TYPE_NULL:
			rec.numbers.push_back(r.Data.Null.dwByteCount);
			break;
		case DNS_TYPE_HINFO:
			copy_strings(r.Data.HINFO, rec);
			break;
		case DNS_TYPE_TEXT:
			copy_strings(r.Data.TXT, rec);
			break;
		case DNS_TYPE_MINFO:
			rec.names.push_back(utf8(r.Data.MINFO.pNameMailbox));
			rec.names.push_back(utf8(r.Data.MINFO.pNameErrorsMailbox));
			break;
		case DNS_TYPE_MX:
			rec.numbers.push_back(r.Data.MX.wPreference);
			rec.names.push_back(utf8(r.Data.MX.pNameExchange));
			break;
		case DNS_TYPE_SRV:
			rec.numbers = {r.Data.SRV.wPriority, r.Data.SRV.wWeight, r.Data.SRV.wPort};
			rec.names.push_back(utf8(r.Data.SRV.pNameTarget));
			break;
		default:
			break;
	}

	return rec;
}

}  // namespace

bool dns_query(const std::string& zone, uint16_t type, bool tcp, std::vector<dns_record>& records, int& status)
{
	DWORD options = DNS_QUERY_BYPASS_CACHE | (tcp ? DNS_QUERY_USE_TCP_ONLY : 0);
	std::wstring name = orv_utf8_to_wide(zone);
	DNS_RECORDW* list = nullptr;
	// PDNS_RECORD means the ANSI or the wide record depending on the UNICODE setting, hence the
	// cast; DnsQuery_W fills in wide ones.
	DNS_STATUS rc = DnsQuery_W(name.c_str(), type, options, nullptr, reinterpret_cast<PDNS_RECORD*>(&list), nullptr);
	// Must follow the call, which sets list. A null list is never passed to the deleter.
	std::unique_ptr<DNS_RECORDW, record_list_deleter> owner(list);

	// Done before the status test, so a failed query leaves no records from an earlier one.
	records.clear();

	if (ERROR_SUCCESS != rc)
	{
		status = static_cast<int>(rc);
		return false;
	}

	for (const DNS_RECORDW* r = list; nullptr != r; r = r->pNext)
	{
		// The list can also carry authority and additional records, which are skipped.
		if (DnsSectionAnswer == r->Flags.S.Section)
			records.push_back(copy_record(*r));
	}

	return true;
}

// The IP helper tables from the system. Interface rows come from the newer
// 64-bit call when the system has it, else from the older one.
#include "../win32_sources.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include "growing_table.h"
#include "orv_win32_functions.h"
#include "orvcommon.h"
#include "orvlog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// The table in the buffer (8-byte aligned), or null with the system's error
// text.
template <typename Table, typename Fill>
const Table* read_table(std::vector<uint64_t>& buffer, std::string& error, Fill fill)
{
	// The fill call is repeated with a larger buffer while the table does not fit. The first try
	// offers 1032 bytes; if the system then asks for 4000, the next one offers 5008, a quarter
	// more rounded up to whole 8-byte words.
	const DWORD rc = orv_read_growing_table<ULONG>(buffer, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
			[&fill](void* data, ULONG* size) { return static_cast<DWORD>(fill(static_cast<Table*>(data), size)); });

	// A table that outgrew every attempt arrives here too, with the insufficient buffer code as
	// its error.
	if (NO_ERROR != rc)
	{
		error = orv_system_error_text(rc);
		return nullptr;
	}

	// The result points into the buffer, so the caller must keep the buffer alive and unchanged
	// while it reads the rows.
	return static_cast<const Table*>(static_cast<const void*>(buffer.data()));
}

std::string dotted(DWORD address)
{
	const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
	return orv_format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// The older row's description is in the OEM code page on current systems,
// in the ANSI one before.
std::string old_row_name(const MIB_IFROW& row)
{
	// The text ends at the first zero byte, at the stated length or at the end of the array,
	// whichever comes first. A length that counts the terminator does no harm, and a text without
	// one is not read past the array.
	const size_t length = strnlen(reinterpret_cast<const char*>(row.bDescr),
			std::min<size_t>(row.dwDescrLen, sizeof(row.bDescr)));
	const std::string_view bytes(reinterpret_cast<const char*>(row.bDescr), length);
	orv_windows_version version;

	// When the version cannot be read, the ANSI code page is used.
	if (SUCCEED == orv_win32_system_source().windows_version(version) && version.major > 5)
		return orv_wide_to_utf8(orv_oem_to_wide(bytes));

	return orv_wide_to_utf8(orv_ansi_to_wide(bytes));
}

class win32_iphelper : public orv_iphelper_source
{
public:
	int ip_addresses(std::vector<orv_ip_address_row>& rows, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		const auto* table = read_table<MIB_IPADDRTABLE>(
				buffer, error, [](MIB_IPADDRTABLE* t, ULONG* size) { return GetIpAddrTable(t, size, FALSE); });

		if (nullptr == table)
			return FAIL;

		// Rows are added to what the vector already holds. An interface with several addresses has
		// several rows with the same index.
		for (DWORD i = 0; i < table->dwNumEntries; i++)
			rows.push_back({table->table[i].dwIndex, dotted(table->table[i].dwAddr)});

		return SUCCEED;
	}

	int interfaces(std::vector<uint32_t>& indexes, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		const auto* table = read_table<MIB_IFTABLE>(
				buffer, error, [](MIB_IFTABLE* t, ULONG* size) { return GetIfTable(t, size, FALSE); });

		if (nullptr == table)
			return FAIL;

		for (DWORD i = 0; i < table->dwNumEntries; i++)
			indexes.push_back(table->table[i].dwIndex);

		return SUCCEED;
	}

	int interface_row(uint32_t index, orv_if_row& row, std::string& error) override
	{
		// Decided once; two threads deciding at once store the same answer.
		static const auto get_if_entry2 = orv_win32().GetIfEntry2;

		// The choice rests on whether the call exists. If the newer call fails for an index, the
		// error is returned and the older call is not tried.
		if (nullptr != get_if_entry2)
		{
			// The structure must start zeroed: the system looks at the interface LUID first and
			// goes by the index only when the LUID is zero.
			MIB_IF_ROW2 r{};
			r.InterfaceIndex = index;
			const NETIO_STATUS rc = get_if_entry2(&r);

			if (NO_ERROR != rc)
			{
				error = orv_system_error_text(rc);
				return FAIL;
			}

			row.index = r.InterfaceIndex;
			row.type = r.Type;
			row.admin_status = r.AdminStatus;
			// The search for the terminator is bounded by the size of the array.
			row.name = orv_wide_to_utf8(std::wstring_view(r.Description, wcsnlen(r.Description, IF_MAX_STRING_SIZE + 1)));
			row.in_octets = r.InOctets;
			row.in_ucast = r.InUcastPkts;
			row.in_nucast = r.InNUcastPkts;
			row.in_errors = r.InErrors;
			row.in_discards = r.InDiscards;
			row.in_unknown = r.InUnknownProtos;
			row.out_octets = r.OutOctets;
			row.out_ucast = r.OutUcastPkts;
			row.out_nucast = r.OutNUcastPkts;
			row.out_errors = r.OutErrors;
			row.out_discards = r.OutDiscards;
			return SUCCEED;
		}

		MIB_IFROW r{};
		r.dwIndex = index;
		const DWORD rc = GetIfEntry(&r);

		if (NO_ERROR != rc)
		{
			error = orv_system_error_text(rc);
			return FAIL;
		}

		row.index = r.dwIndex;
		row.type = r.dwType;
		row.admin_status = r.dwAdminStatus;
		row.name = old_row_name(r);
		// These counters are 32 bits wide in the system, so they start again from 0 after
		// 4294967295 even though the fields here are wider.
		row.in_octets = r.dwInOctets;
		row.in_ucast = r.dwInUcastPkts;
		row.in_nucast = r.dwInNUcastPkts;
		row.in_errors = r.dwInErrors;
		row.in_discards = r.dwInDiscards;
		row.in_unknown = r.dwInUnknownProtos;
		row.out_octets = r.dwOutOctets;
		row.out_ucast = r.dwOutUcastPkts;
		row.out_nucast = r.dwOutNUcastPkts;
		row.out_errors = r.dwOutErrors;
		row.out_discards = r.dwOutDiscards;
		return SUCCEED;
	}

	int tcp_table(std::vector<orv_tcp_row>& rows, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		const auto* table = read_table<MIB_TCPTABLE>(
				buffer, error, [](MIB_TCPTABLE* t, ULONG* size) { return GetTcpTable(t, size, TRUE); });

		if (nullptr == table)
			return FAIL;

		for (DWORD i = 0; i < table->dwNumEntries; i++)
		{
			// The port sits in the low 16 bits in network order. The cast drops the upper half,
			// which may hold leftovers, and ntohs puts the bytes in host order: port 80 is stored
			// as 0x5000 on a little-endian machine.
			rows.push_back({table->table[i].dwState,
					ntohs(static_cast<u_short>(table->table[i].dwLocalPort))});
		}

		return SUCCEED;
	}
};

}  // namespace

orv_iphelper_source& orv_win32_iphelper_source()
{
	static win32_iphelper source;
	return source;
}

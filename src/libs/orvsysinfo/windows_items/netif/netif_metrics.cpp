// net.if.in, net.if.out, net.if.total, net.if.discovery, net.if.list and
// net.tcp.listen from the IP helper tables.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

#include "item_checks.h"
#include "orvjson.h"
#include "orvlog.h"

#include <optional>

namespace
{

enum class if_direction
{
	in,
	out,
	total,
};

// The first row for the interface wins, and null means it has no address. The pointer leads into
// the vector, so it holds only while the vector is left unchanged.
const char* address_of(const std::vector<orv_ip_address_row>& addresses, uint32_t if_index)
{
	for (const orv_ip_address_row& row : addresses)
	{
		if (row.if_index == if_index)
			return row.address.c_str();
	}

	return nullptr;
}

// The interface whose name, or one of whose IPv4 addresses, equals wanted.
std::optional<orv_if_row> find_interface(orv_iphelper_source& source, const std::string& wanted)
{
	std::vector<orv_ip_address_row> addresses;
	std::vector<uint32_t> indexes;
	std::string error;

	// The addresses are needed for the comparison below, so failing to read them ends the search
	// even when wanted is a name.
	if (SUCCEED != source.ip_addresses(addresses, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetIpAddrTable failed with error: %s", error.c_str());
		return std::nullopt;
	}

	if (SUCCEED != source.interfaces(indexes, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetIfTable failed with error: %s", error.c_str());
		return std::nullopt;
	}

	// Interfaces are tried in table order and the first match wins. Name and addresses are
	// compared for one interface before the next is read, so an earlier interface's address comes
	// before a later one's equal name.
	for (uint32_t index : indexes)
	{
		orv_if_row row;

		// An interface can vanish after the table was read. It is skipped, so that one unreadable
		// row does not hide the others.
		if (SUCCEED != source.interface_row(index, row, error))
		{
			orv_log(LOG_LEVEL_DEBUG, "orv_ifrow_call_get_if_entry failed with error: %s", error.c_str());
			continue;
		}

		if (row.name == wanted)
			return row;

		for (const orv_ip_address_row& address : addresses)
		{
			if (address.if_index == row.index && address.address == wanted)
				return row;
		}
	}

	return std::nullopt;
}

// Does the work of the three traffic items, which differ only in the direction they pass. A
// missing source, a failed table and an unknown name all leave row empty and share one message.
int net_if(const orv_item_request& request, orv_metric_result& result, if_direction direction)
{
	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	const std::string_view name = orv_param_text(request, 0);

	orv_iphelper_source* source = orv_winsys().iphelper;
	std::optional<orv_if_row> row;

	// The interface is found first and the mode read after: an unknown
	// interface is the answer whatever the mode.
	if (nullptr != source)
		row = find_interface(*source, std::string(name));

	if (!row)
		return orv_metric_fail(result, "Cannot obtain network interface information.");

	const std::string_view mode = orv_param_text(request, 1);
	// An absent or empty mode means bytes.
	const bool bytes = mode.empty() || "bytes" == mode, packets = "packets" == mode, errors = "errors" == mode,
			dropped = "dropped" == mode;

	if (!bytes && !packets && !errors && !dropped)
		return orv_metric_fail(result, "Invalid second parameter.");

	// The mode fills both directions and the switch then picks or adds them, so a new mode needs
	// no change in the switch.
	uint64_t in = 0, out = 0;

	if (bytes)
	{
		in = row->in_octets;
		out = row->out_octets;
	}
	else if (packets)
	{
		in = row->in_ucast + row->in_nucast;
		// Packets are unicast plus non-unicast: 100 and 5 give 105.
		out = row->out_ucast + row->out_nucast;
	}
	else if (errors)
	{
		in = row->in_errors;
		out = row->out_errors;
	}
	else
	{
		in = row->in_discards + row->in_unknown;
		// Unknown protocols are counted for incoming traffic alone. With 3 discards and 1 unknown
		// in, and 2 discards out, the total is 6.
		out = row->out_discards;
	}

	switch (direction)
	{
		case if_direction::in:
			orv_result_set_uint(result, in);
			break;
		case if_direction::out:
			orv_result_set_uint(result, out);
			break;
		case if_direction::total:
			orv_result_set_uint(result, in + out);
			break;
	}

	return METRIC_OK;
}

// The numbers are the standard interface type codes. A type without a case here is still listed,
// as unknown.
const char* if_type_name(uint32_t type)
{
	switch (type)
	{
		case 1:
			return "Other";
		case 6:
			return "Ethernet";
		case 9:
			return "Token Ring";
		case 23:
			return "PPP";
		case 24:
			return "Software Loopback";
		case 37:
			return "ATM";
		case 71:
			return "IEEE 802.11 Wireless";
		case 131:
			return "Tunnel type encapsulation";
		case 144:
			return "IEEE 1394 Firewire";
		default:
			return "unknown";
	}
}

const char* admin_status_name(uint32_t status)
{
	switch (status)
	{
		case 0:
			return "disabled";
		case 1:
			return "enabled";
		default:
			return "unknown";
	}
}

}  // namespace

int orv_net_if_in(const orv_item_request& request, orv_metric_result& result)
{
	return net_if(request, result, if_direction::in);
}

int orv_net_if_out(const orv_item_request& request, orv_metric_result& result)
{
	return net_if(request, result, if_direction::out);
}

int orv_net_if_total(const orv_item_request& request, orv_metric_result& result)
{
	return net_if(request, result, if_direction::total);
}

// Gives one object for each interface whose row can be read. Request parameters are ignored.
int orv_net_if_discovery(const orv_item_request&, orv_metric_result& result)
{
	orv_iphelper_source* source = orv_winsys().iphelper;
	std::vector<uint32_t> indexes;
	// This text is what gets reported when there is no source, since the interface call is then
	// not made and cannot replace it.
	std::string error = "no IP helper";

	if (nullptr == source || SUCCEED != source->interfaces(indexes, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetIfTable failed with error: %s", error.c_str());
		return orv_metric_fail(result, orv_format("Cannot obtain system information: %s", error.c_str()));
	}

	orv_json_writer j;
	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(j, "data");

	// Unreadable interfaces are left out, so the list may be shorter than the table, and the item
	// still succeeds.
	for (uint32_t index : indexes)
	{
		orv_if_row row;

		if (SUCCEED != source->interface_row(index, row, error))
		{
			orv_log(LOG_LEVEL_DEBUG, "orv_ifrow_call_get_if_entry failed with error: %s", error.c_str());
			continue;
		}

		// Closing the object puts the writer back in the array, so that the next interface becomes
		// a sibling and is not nested.
		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "{#IFNAME}", row.name.c_str(), orv_json_kind::text);
		orv_json_close_level(j);
	}

	orv_result_set_str(result, std::string_view(j.buffer, j.size));
	return METRIC_OK;
}

// Writes one line of text per readable interface: type, status, address and name. Both tables must
// be read first, since a line needs the two together.
int orv_net_if_list(const orv_item_request&, orv_metric_result& result)
{
	orv_iphelper_source* source = orv_winsys().iphelper;
	std::vector<orv_ip_address_row> addresses;
	std::vector<uint32_t> indexes;
	std::string error = "no IP helper";

	if (nullptr == source || SUCCEED != source->ip_addresses(addresses, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetIpAddrTable failed with error: %s", error.c_str());
		return orv_metric_fail(result, orv_format("Cannot obtain IP address information: %s", error.c_str()));
	}

	if (SUCCEED != source->interfaces(indexes, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetIfTable failed with error: %s", error.c_str());
		return orv_metric_fail(result,
				orv_format("Cannot obtain network interface information: %s", error.c_str()));
	}

	std::string text;

	for (uint32_t index : indexes)
	{
		orv_if_row row;

		if (SUCCEED != source->interface_row(index, row, error))
		{
			orv_log(LOG_LEVEL_ERR, "orv_ifrow_call_get_if_entry failed with error: %s", error.c_str());
			continue;
		}

		// Only the first address is shown for an interface that has several.
		const char* address = address_of(addresses, row.index);

		// The widths are minimums that fit the longest texts: 25 for the tunnel type, 8 for
		// disabled and 15 for a full dotted address.
		orv_format_append(text, "%-25s", if_type_name(row.type));
		orv_format_append(text, " %-8s", admin_status_name(row.admin_status));
		// The dash is not padded, so the name moves left on lines without an address. The name
		// comes last because it may contain spaces.
		if (nullptr != address)
			orv_format_append(text, " %-15s", address);
		else
			text += " -";
		text += ' ';
		text += row.name;
		text += '\n';
	}

	orv_result_set_text(result, text);
	return METRIC_OK;
}

int orv_net_tcp_listen(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 1)
		return orv_metric_fail(result, "Too many parameters.");

	const char* text = orv_item_param(request, 0);
	uint16_t port = 0;

	// The port is required: an absent parameter is refused just like text that does not parse.
	if (nullptr == text || SUCCEED != orv_parse_unsigned(text, ORV_PARSE_UNLIMITED, &port))
		return orv_metric_fail(result, "Invalid first parameter.");

	orv_iphelper_source* source = orv_winsys().iphelper;
	std::vector<orv_tcp_row> rows;
	std::string error = "no IP helper";

	if (nullptr == source || SUCCEED != source->tcp_table(rows, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "GetTcpTable failed with error: %s", error.c_str());
		return orv_metric_fail(result, orv_format("Cannot obtain system information: %s", error.c_str()));
	}

	// Finding no listener is a proper answer of 0, not a failure.
	uint64_t listening = 0;

	for (const orv_tcp_row& row : rows)
	{
		// The state must be compared as well, because established connections also carry the local
		// port. Rows hold no address, so a listener on any local IPv4 address counts.
		if (ORV_TCP_STATE_LISTEN == row.state && port == row.local_port)
		{
			listening = 1;
			break;
		}
	}

	orv_result_set_uint(result, listening);
	return METRIC_OK;
}

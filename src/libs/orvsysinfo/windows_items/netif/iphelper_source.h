// Private to orvsysinfo: the IP helper tables (IPv4 addresses, interfaces,
// IPv4 TCP connections) as plain records.
#ifndef ORV_WINSYS_IPHELPER_SOURCE_H
#define ORV_WINSYS_IPHELPER_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

struct orv_ip_address_row
{
	uint32_t if_index = 0;
	std::string address;  // dotted IPv4
};

// One interface's row: 64-bit counters from the newer row, 32-bit ones
// widened from the older.
struct orv_if_row
{
	uint32_t index = 0;
	uint32_t type = 0;
	uint32_t admin_status = 0;
	std::string name;  // the description, UTF-8
	uint64_t in_octets = 0, in_ucast = 0, in_nucast = 0, in_errors = 0, in_discards = 0, in_unknown = 0;
	uint64_t out_octets = 0, out_ucast = 0, out_nucast = 0, out_errors = 0, out_discards = 0;
};

struct orv_tcp_row
{
	uint32_t state = 0;  // the system's connection state; 2 is listening
	uint16_t local_port = 0;
};

constexpr uint32_t ORV_TCP_STATE_LISTEN = 2;

class orv_iphelper_source
{
public:
	virtual ~orv_iphelper_source() = default;
	// Each gives the system's error text on FAIL.
	virtual int ip_addresses(std::vector<orv_ip_address_row>& rows, std::string& error) = 0;
	// The interface table: the index of every entry, in table order.
	virtual int interfaces(std::vector<uint32_t>& indexes, std::string& error) = 0;
	// The row of one interface, fetched by its index.
	virtual int interface_row(uint32_t index, orv_if_row& row, std::string& error) = 0;
	virtual int tcp_table(std::vector<orv_tcp_row>& rows, std::string& error) = 0;
};

#endif

// DNS records as the DNS items see them: the records of an answer section in
// plain form, their text lines, the raw answer parser of the native build and
// the system resolver behind one call.
#ifndef DNS_RECORDS_H
#define DNS_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One record of an answer section. What the fields hold depends on type:
//  A                                    address: dotted text
//  NS, MD, MF, CNAME, MB, MG, MR, PTR   names[0]
//  SOA      names: primary, administrator; numbers: serial, refresh, retry,
//           expire, default TTL
//  NULL     numbers[0]: data length
//  HINFO, TXT   strings
//  MINFO    names: mailbox, error mailbox
//  MX       numbers[0]: preference; names[0]: exchange
//  SRV      numbers: priority, weight, port; names[0]: target
struct dns_record
{
	std::string owner;
	uint16_t type = 0;
	std::string address;
	std::vector<std::string> names;
	std::vector<std::string> strings;
	std::vector<uint32_t> numbers;
};

// The code of a type name that the DNS items accept (any case).
std::optional<uint16_t> dns_type_code(std::string_view name);

// The records as text lines, at most max_bytes of them; the final line end
// is dropped.
std::string dns_format_records(const std::vector<dns_record>& records, size_t max_bytes);

// The records of the answer section of a raw DNS message. False when the
// message is malformed: a count, a length or a name that leads outside the
// message, or a name whose compression pointers loop.
bool dns_parse_answer(const unsigned char* message, size_t size, std::vector<dns_record>& records);

// Asks the system resolver for zone and type, bypassing its cache (and with
// tcp over TCP only). False with the system's status code when the query
// failed.
bool dns_query(const std::string& zone, uint16_t type, bool tcp, std::vector<dns_record>& records, int& status);

#endif

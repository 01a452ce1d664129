// The DNS answer reader of the native build: any bytes as a message. A
// message that is accepted must give text lines within the bound, and the
// records' names must come from the message (never longer than a name can
// be once expanded).
#include "simple/dns_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<dns_record> records;

	if (!dns_parse_answer(data, size, records))
		return 0;

	for (const dns_record& r : records)
	{
		// 255 bytes on the wire are at most 254 bytes of dotted text.
		check(r.owner.size() <= 254);
		for (const std::string& name : r.names)
			check(name.size() <= 254);
	}

	check(dns_format_records(records, 2047).size() <= 2047);

	return 0;
}

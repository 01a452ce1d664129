// The product's framing, written here on its own for the load drivers and
// their minimal servers: "ORVD", version byte 1, the body length as 8 bytes
// little-endian, the body.
#ifndef BENCH_FRAME_H
#define BENCH_FRAME_H

#include <cstdint>
#include <string>

namespace bench
{
inline std::string frame(const std::string& body)
{
	std::string f = "ORVD";

	f += '\x01';
	for (int i = 0; i < 8; i++)
		f += static_cast<char>((static_cast<uint64_t>(body.size()) >> (8 * i)) & 0xff);

	return f + body;
}
}  // namespace bench

#endif

// The product's framing, written here on its own for the load drivers and
// their minimal servers: "ORVD", version byte 1, the body length as 8 bytes
// little-endian, the body.
#ifndef BENCH_FRAME_H
#define BENCH_FRAME_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace bench
{
constexpr size_t frame_header_size = 13;

// Writes the header of a frame whose body is length bytes.
inline void put_frame_header(char* header, uint64_t length)
{
	std::memcpy(header, "ORVD\x01", 5);
	for (int i = 0; i < 8; i++)
		header[5 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

// The body length that a frame header gives.
inline uint64_t frame_body_length(const char* header)
{
	uint64_t length = 0;

	for (int i = 0; i < 8; i++)
		length |= static_cast<uint64_t>(static_cast<unsigned char>(header[5 + i])) << (8 * i);

	return length;
}

inline std::string frame(const std::string& body)
{
	std::string f(frame_header_size, '\0');

	put_frame_header(f.data(), body.size());

	return f + body;
}
}  // namespace bench

#endif

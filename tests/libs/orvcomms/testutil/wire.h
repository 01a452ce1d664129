// Framed messages and test data built byte by byte, independently of the
// library under test.
#ifndef ORVCOMMS_TEST_WIRE_H
#define ORVCOMMS_TEST_WIRE_H

#include <cstdint>
#include <string>

namespace wire
{

// "ORVD", version 1, the length as 8 bytes little-endian.
inline std::string header(uint64_t length)
{
	std::string h = "ORVD";

	h += '\x01';
	for (int i = 0; i < 8; i++)
		h += static_cast<char>((length >> (8 * i)) & 0xff);

	return h;
}

inline std::string frame(const std::string& body)
{
	return header(body.size()) + body;
}

// n bytes of a repeating alphabet.
inline std::string pattern(size_t n, size_t offset = 0)
{
	std::string s(n, '\0');

	for (size_t i = 0; i < n; i++)
		s[i] = static_cast<char>('a' + (i + offset) % 26);

	return s;
}

}

#endif

// Number parsing, address and host-name syntax checks. Included by orvcommon.h.
#ifndef ORV_NUMBERS_H
#define ORV_NUMBERS_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

// Maximum length argument of orv_parse_unsigned() meaning "up to the end".
constexpr size_t ORV_PARSE_UNLIMITED = std::numeric_limits<size_t>::max();

// Parses an unsigned decimal number from at most max_len characters of text
// (stopping earlier at its end), checks min <= value <= max and stores the low
// width bytes (1..8) of the value in *dest. Only the digits 0-9 are accepted:
// no sign, no space; leading zeros are fine. More than 2^64 - 1 fails.
int orv_parse_unsigned(const char* text, size_t max_len, void* dest, size_t width, uint64_t min, uint64_t max);

// The same for a typed destination; the range is also limited to what T holds.
template <typename T>
	requires std::is_unsigned_v<T>
int orv_parse_unsigned(const char* text, size_t max_len, T* dest, uint64_t min = 0,
		uint64_t max = std::numeric_limits<T>::max())
{
	if (max > std::numeric_limits<T>::max())
		max = std::numeric_limits<T>::max();

	return orv_parse_unsigned(text, max_len, static_cast<void*>(dest), sizeof(T), min, max);
}

// A decimal integer where the C library's "%d" conversion would read one:
// blanks, an optional sign, at least one digit. Unlike that conversion it
// never overflows, and a number of any length is read whole.
struct orv_scanned_int
{
	bool fits = false;      // value holds the number: it is within int's range
	int value = 0;
	bool positive = false;  // above zero, whether it fits or not
};

// SUCCEED with p moved past the number; FAIL, p unchanged, when none is there.
int orv_scan_int(const char*& p, orv_scanned_int& number);

// Factor of a unit suffix: K, M, G, T (powers of 1024), s, m, h, d, w (in
// seconds); 1 for any other character.
uint64_t orv_unit_factor(char suffix);

// Unsigned number with an optional unit suffix: when the last character of
// text belongs to suffixes, the rest must be a number and the result is that
// number times the suffix's factor. A product beyond 2^64 - 1 fails.
int orv_parse_unsigned_suffixed(const char* text, const char* suffixes, uint64_t* value);

// Address syntax checks. Group values of an IPv4 address are not
// range-checked. orv_is_ip_address() is is_ip4() or is_ip6().
int is_ip4(const char* ip);
int is_ip6(const char* ip);
int orv_is_ip_address(const char* ip);

// Host name check: letters, digits, space, '.', '-', '_'; 1 to 128
// characters. On FAIL, error holds the reason.
constexpr size_t ORV_MAX_HOST_NAME_LEN = 128;
int orv_validate_host_name(const char* name, std::string& error);

// SUCCEED for Gregorian leap years.
int orv_leap_year(int year);

#endif

// Unsigned number parsing with range checks and unit suffixes.
#include "orvcommon.h"

#include <bit>
#include <cstring>

int orv_parse_unsigned(const char* text, size_t max_len, void* dest, size_t width, uint64_t min, uint64_t max)
{
	// An empty text or a zero max_len fails here, so a missing number is never read as 0.
	if (nullptr == text || '\0' == *text || 0 == max_len || nullptr == dest || 0 == width || 8 < width)
		return FAIL;

	constexpr uint64_t limit = std::numeric_limits<uint64_t>::max();
	uint64_t value = 0;

	for (size_t i = 0; i < max_len && '\0' != text[i]; i++)
	{
		if ('0' > text[i] || '9' < text[i])
			return FAIL;

		uint64_t digit = static_cast<uint64_t>(text[i] - '0');

		// Tests value * 10 + digit > limit without computing it, since that sum could wrap. With
		// value 1844674407370955161, digit 5 gives a quotient equal to value and passes, while
		// digit 6 gives one less and fails.
		if ((limit - digit) / 10 < value)
			return FAIL;

		value = value * 10 + digit;
	}

	// The range is checked on the full 64-bit value; the copy below keeps only width bytes, so max
	// must fit in them or high bytes are lost silently.
	if (value < min || value > max)
		return FAIL;

	// Keep the low "width" bytes whatever the byte order.
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);

	if constexpr (std::endian::big == std::endian::native)
		bytes += sizeof(value) - width;

	std::memcpy(dest, bytes, width);

	return SUCCEED;
}

uint64_t orv_unit_factor(char suffix)
{
	switch (suffix)
	{
		case 'K':
			return UINT64_C(1024);
		case 'M':
			return UINT64_C(1048576);
		case 'G':
			return UINT64_C(1073741824);
		case 'T':
			return UINT64_C(1099511627776);
		case 'm':
			return 60;
		case 'h':
			return 3600;
		case 'd':
			return 86400;
		case 'w':
			return 604800;
		case 's':
		default:
			return 1;
	}
}

int orv_parse_unsigned_suffixed(const char* text, const char* suffixes, uint64_t* value)
{
	if (nullptr == text || nullptr == value)
		return FAIL;

	size_t length = std::strlen(text);
	uint64_t factor = 1;

	// "10K" becomes length 2 and factor 1024, giving 10240. A lone "K" leaves length 0, which the
	// parser refuses. The length test also keeps strchr() from matching its own terminating NUL.
	if (0 != length && nullptr != suffixes && nullptr != std::strchr(suffixes, text[length - 1]))
		factor = orv_unit_factor(text[--length]);

	uint64_t number;

	if (SUCCEED != orv_parse_unsigned(text, length, &number, sizeof(number), 0,
			std::numeric_limits<uint64_t>::max()))
	{
		return FAIL;
	}

	// A product beyond 64 bits must not wrap into a small, valid-looking value.
	uint64_t product;

	if (__builtin_mul_overflow(number, factor, &product))
		return FAIL;

	*value = product;

	return SUCCEED;
}

int orv_leap_year(int year)
{
	// SUCCEED is 0, so compare the result with it instead of using it as a condition: 2000
	// succeeds, 1900 fails.
	return (0 == year % 4 && (0 != year % 100 || 0 == year % 400)) ? SUCCEED : FAIL;
}

int orv_scan_int(const char*& p, orv_scanned_int& number)
{
	const char* q = p;

	// the blanks of the C library's "%d": space, tab, LF, VT, FF, CR
	while (' ' == *q || ('\t' <= *q && '\r' >= *q))
		q++;

	const bool negative = '-' == *q;

	if ('-' == *q || '+' == *q)
		q++;

	if ('0' > *q || '9' < *q)
		return FAIL;

	// the magnitude, counted in a wider type and stopped past int's range
	constexpr long long past = static_cast<long long>(std::numeric_limits<int>::max()) + 2;
	long long magnitude = 0;

	for (; '0' <= *q && '9' >= *q; q++)
	{
		// Once magnitude reaches 2147483649 it is outside int's range with either sign, so further
		// digits are only skipped.
		if (magnitude < past)
			magnitude = magnitude * 10 + (*q - '0');
	}

	const long long value = negative ? -magnitude : magnitude;

	number.fits = std::numeric_limits<int>::min() <= value && std::numeric_limits<int>::max() >= value;
	number.value = number.fits ? static_cast<int>(value) : 0;
	number.positive = 0 < value;
	p = q;

	return SUCCEED;
}

// Small text utilities on std::string and NUL-terminated buffers.
#include "orvcommon.h"

#include <cstdint>
#include <cstring>

namespace
{
// Strips, splits, searches, compares and upper-cases byte text in place or through views. Letter
// folding covers ASCII only and goes through two small helpers, so the locale plays no part. The
// list functions walk a text delimiter by delimiter and keep empty items. orv_text_finder does its
// folding once, in the constructor; find() then picks candidate places by the needle's first and
// last bytes, 16 at a time, and matches_at() confirms them through the fold table.
constexpr std::string_view blanks = " \t";

// Bytes outside 'A' to 'Z' pass unchanged, those of UTF-8 sequences included.
char lower(char c)
{
	return ('A' <= c && 'Z' >= c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
	return ('a' <= c && 'z' >= c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// The result is a view into text, valid only as long as text's storage. With blanks as set, "  a b
// " gives first 2 and last 4, so three characters, "a b".
std::string_view trim(std::string_view text, std::string_view set)
{
	size_t first = text.find_first_not_of(set);

	if (std::string_view::npos == first)
		return {};

	return text.substr(first, text.find_last_not_of(set) - first + 1);
}
}  // namespace

size_t orv_strip_right(std::string& text, std::string_view set)
{
	size_t keep = text.find_last_not_of(set);
	// A text made up wholly of set characters has no position to keep and becomes empty. For "ab
	// " and a blank, keep is 1, the new size 2 and the count removed 2.
	size_t new_size = std::string::npos == keep ? 0 : keep + 1;
	size_t removed = text.size() - new_size;

	text.resize(new_size);

	return removed;
}

size_t orv_strip_right(char* text, std::string_view set)
{
	size_t size = std::strlen(text), new_size = size;

	while (0 < new_size && std::string_view::npos != set.find(text[new_size - 1]))
		new_size--;

	text[new_size] = '\0';

	return size - new_size;
}

void orv_strip_left(std::string& text, std::string_view set)
{
	size_t first = text.find_first_not_of(set);

	text.erase(0, std::string::npos == first ? text.size() : first);
}

void orv_strip_left(char* text, std::string_view set)
{
	size_t size = std::strlen(text), skip = 0;

	while (skip < size && std::string_view::npos != set.find(text[skip]))
		skip++;

	// The ranges overlap, which memcpy does not allow. The extra byte carries the terminating NUL
	// along.
	std::memmove(text, text + skip, size - skip + 1);
}

void orv_tidy_list(std::string& list, char delimiter)
{
	std::string tidy;
	// Views list's own storage, so list must stay untouched until the loop is done; the result is
	// built apart and moved in at the end.
	std::string_view rest = list;

	tidy.reserve(list.size());

	for (;;)
	{
		size_t end = rest.find(delimiter);

		// Splitting comes before trimming, and an empty item adds nothing but its delimiter stays:
		// " a , b,," becomes "a,b,,".
		tidy.append(trim(rest.substr(0, end), blanks));

		if (std::string_view::npos == end)
			break;

		tidy.push_back(delimiter);
		rest.remove_prefix(end + 1);
	}

	list = std::move(tidy);
}

int orv_list_contains(std::string_view list, std::string_view value, char delimiter)
{
	for (;;)
	{
		size_t end = list.find(delimiter);

		// The comparison is exact, blanks and case included: "a, b" does not contain "b". An empty
		// value matches an empty item, and so also an empty list.
		if (list.substr(0, end) == value)
			return SUCCEED;

		if (std::string_view::npos == end)
			return FAIL;

		list.remove_prefix(end + 1);
	}
}

size_t orv_find_nocase(std::string_view haystack, std::string_view needle)
{
	if (needle.empty())
		return 0;

	if (needle.size() > haystack.size())
		return std::string_view::npos;

	// The size check above keeps this subtraction from wrapping around.
	for (size_t pos = 0; pos <= haystack.size() - needle.size(); pos++)
	{
		size_t i = 0;

		while (i < needle.size() && lower(haystack[pos + i]) == lower(needle[i]))
			i++;

		if (i == needle.size())
			return pos;
	}

	return std::string_view::npos;
}

orv_text_finder::orv_text_finder(std::string_view needle, bool fold_case)
{
	// The counter is an int because an unsigned char could never reach 256 and the loop would not
	// end.
	for (int c = 0; c < 256; c++)
		fold_[c] = static_cast<unsigned char>(fold_case ? lower(static_cast<char>(c)) : static_cast<char>(c));

	for (char c : needle)
		needle_ += static_cast<char>(fold_[static_cast<unsigned char>(c)]);

	if (needle_.empty())
		return;

	// A lower-case letter with the case bit set stands for both cases of
	// itself and for nothing else.
	const auto case_bit = [fold_case](unsigned char c) -> unsigned char {
		// Other bytes must match exactly: with the bit set on both sides, '@' (0x40) would pass
		// for '`' (0x60).
		return fold_case && 'a' <= c && c <= 'z' ? 0x20 : 0;
	};

	first_ = static_cast<unsigned char>(needle_.front());
	last_ = static_cast<unsigned char>(needle_.back());
	first_case_ = case_bit(first_);
	last_case_ = case_bit(last_);
}

// The caller guarantees needle_.size() readable bytes at text; only the needle is folded
// beforehand, the text is folded here.
bool orv_text_finder::matches_at(const unsigned char* text) const
{
	for (size_t i = 0; i < needle_.size(); i++)
	{
		if (fold_[text[i]] != static_cast<unsigned char>(needle_[i]))
			return false;
	}

	return true;
}

size_t orv_text_finder::find(std::string_view haystack) const
{
	const size_t m = needle_.size();

	if (0 == m)
		return 0;

	if (m > haystack.size())
		return std::string_view::npos;

	// Sixteen starting places at a time: those whose first and last bytes
	// are the needle's are compared whole.
	using bytes16 = unsigned char __attribute__((vector_size(16)));

	const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
	// The number of places where a whole needle fits: 10 bytes and a needle of 3 give 8, places 0
	// to 7.
	const size_t starts = haystack.size() - m + 1;
	bytes16 first, last, first_case, last_case;
	size_t pos = 0;

	for (int i = 0; i < 16; i++)
	{
		first[i] = first_;
		last[i] = last_;
		first_case[i] = first_case_;
		last_case[i] = last_case_;
	}

	const auto hits_at = [&](size_t at) {
		bytes16 x, y;

		std::memcpy(&x, h + at, sizeof(x));
		// The last byte read is at + m + 14. With at + 16 <= starts that lies within the haystack.
		std::memcpy(&y, h + at + m - 1, sizeof(y));

		return ((x | first_case) == first) & ((y | last_case) == last);
	};

	while (pos + 16 <= starts)
	{
		uint64_t half[2];

		// Long stretches without a candidate pass 64 places at a time.
		if (pos + 64 <= starts)
		{
			const auto hits = hits_at(pos) | hits_at(pos + 16) | hits_at(pos + 32) | hits_at(pos + 48);

			std::memcpy(half, &hits, sizeof(half));

			// A hit in any of the four blocks falls through to the 16-place step, which finds out
			// where it is.
			if (0 == (half[0] | half[1]))
			{
				pos += 64;
				continue;
			}
		}

		const auto hits = hits_at(pos);

		std::memcpy(half, &hits, sizeof(half));

		for (int k = 0; k < 2; k++)
		{
			while (0 != half[k])
			{
				// A hit fills its byte with ones, so on a little-endian machine the lowest set bit
				// belongs to the earliest place. With pos 32, k 1 and byte 3 the place is 43.
				const int byte = __builtin_ctzll(half[k]) / 8;
				const size_t at = pos + static_cast<size_t>(8 * k + byte);

				if (matches_at(h + at))
					return at;

				// Clears the whole byte, since clearing one bit would bring up the same place
				// again.
				half[k] &= ~(uint64_t{0xff} << (8 * byte));
			}
		}

		pos += 16;
	}

	// Fewer than 16 places are left, too few for a full block, so each is compared directly.
	for (; pos < starts; pos++)
	{
		if (matches_at(h + pos))
			return pos;
	}

	return std::string_view::npos;
}

size_t orv_count_byte(std::string_view text, char byte)
{
	using bytes16 = unsigned char __attribute__((vector_size(16)));

	const auto* p = reinterpret_cast<const unsigned char*>(text.data());
	const size_t size = text.size();
	bytes16 wanted;
	size_t n = 0, i = 0;

	for (int k = 0; k < 16; k++)
		wanted[k] = static_cast<unsigned char>(byte);

	while (i + 16 <= size)
	{
		// Each lane counts up to 255 blocks before the lanes are added up.
		bytes16 lanes = {};

		for (int blocks = 0; blocks < 255 && i + 16 <= size; blocks++, i += 16)
		{
			bytes16 x;

			std::memcpy(&x, p + i, sizeof(x));
			// An equal byte compares as all ones, which is -1, so subtracting it adds one to its
			// lane.
			lanes -= reinterpret_cast<bytes16>(x == wanted);
		}

		for (int k = 0; k < 16; k++)
			n += lanes[k];
	}

	for (; i < size; i++)
		n += p[i] == static_cast<unsigned char>(byte);

	return n;
}

int orv_compare_nocase_n(std::string_view a, std::string_view b, size_t n)
{
	for (size_t i = 0; i < n; i++)
	{
		unsigned char ca = i < a.size() ? static_cast<unsigned char>(lower(a[i])) : 0;
		unsigned char cb = i < b.size() ? static_cast<unsigned char>(lower(b[i])) : 0;

		// Bytes compare as unsigned, so those from 0x80 up sort after every ASCII character.
		if (ca != cb)
			return ca < cb ? -1 : 1;

		// Both sides ended here, or both hold a NUL, and whatever follows is ignored.
		if (0 == ca)
			break;
	}

	return 0;
}

void orv_to_upper(std::string& text)
{
	for (char& c : text)
		c = upper(c);
}

void orv_to_upper(char* text)
{
	for (; '\0' != *text; text++)
		*text = upper(*text);
}

void orv_drop_trailing_zeros(std::string& number)
{
	// With an exponent the final zeros belong to it: cutting "1.5e10" would change its value.
	if (std::string::npos != number.find_first_of("eE"))
		return;

	size_t point = number.find('.');

	if (std::string::npos == point)
		return;

	size_t last = number.find_last_not_of('0');

	// The point is not a '0', so the search never passes it: "1.50" becomes "1.5", and "100.00"
	// stops at the point and becomes "100".
	number.resize(last == point ? point : last + 1);
}

// The code-page name table and its lookup, and line ends by encoding.
#include "orvcommon.h"

#include <array>
#include <charconv>

namespace
{
// Encoding names as used in item parameters, with their Windows code-page
// numbers, in search order. Where a name occurs twice the first row wins.
constexpr std::array<orv_codepage, 153> codepages = {{
		{0, "ANSI"},
		{37, "IBM037"},
		{437, "IBM437"},
		{500, "IBM500"},
		{708, "ASMO-708"},
		{709, nullptr},
		{710, nullptr},
		{720, "DOS-720"},
		{737, "IBM737"},
		{775, "IBM775"},
		{850, "IBM850"},
		{852, "IBM852"},
		{855, "IBM855"},
		{857, "IBM857"},
		{858, "IBM00858"},
		{860, "IBM860"},
		{861, "IBM861"},
		{862, "DOS-862"},
		{863, "IBM863"},
		{864, "IBM864"},
		{865, "IBM865"},
		{866, "CP866"},
		{869, "IBM869"},
		{870, "IBM870"},
		{874, "WINDOWS-874"},
		{875, "CP875"},
		{932, "SHIFT_JIS"},
		{936, "GB2312"},
		{949, "KS_C_5601-1987"},
		{950, "BIG5"},
		{1026, "IBM1026"},
		{1047, "IBM01047"},
		{1140, "IBM01140"},
		{1141, "IBM01141"},
		{1142, "IBM01142"},
		{1143, "IBM01143"},
		{1144, "IBM01144"},
		{1145, "IBM01145"},
		{1146, "IBM01146"},
		{1147, "IBM01147"},
		{1148, "IBM01148"},
		{1149, "IBM01149"},
		{1200, "UTF-16"},
		{1201, "UNICODEFFFE"},
		{1250, "WINDOWS-1250"},
		{1251, "WINDOWS-1251"},
		{1252, "WINDOWS-1252"},
		{1253, "WINDOWS-1253"},
		{1254, "WINDOWS-1254"},
		{1255, "WINDOWS-1255"},
		{1256, "WINDOWS-1256"},
		{1257, "WINDOWS-1257"},
		{1258, "WINDOWS-1258"},
		{1361, "JOHAB"},
		{10000, "MACINTOSH"},
		{10001, "X-MAC-JAPANESE"},
		{10002, "X-MAC-CHINESETRAD"},
		{10003, "X-MAC-KOREAN"},
		{10004, "X-MAC-ARABIC"},
		{10005, "X-MAC-HEBREW"},
		{10006, "X-MAC-GREEK"},
		{10007, "X-MAC-CYRILLIC"},
		{10008, "X-MAC-CHINESESIMP"},
		{10010, "X-MAC-ROMANIAN"},
		{10017, "X-MAC-UKRAINIAN"},
		{10021, "X-MAC-THAI"},
		{10029, "X-MAC-CE"},
		{10079, "X-MAC-ICELANDIC"},
		{10081, "X-MAC-TURKISH"},
		{10082, "X-MAC-CROATIAN"},
		{12000, "UTF-32"},
		{12001, "UTF-32BE"},
		{20000, "X-CHINESE_CNS"},
		{20001, "X-CP20001"},
		{20002, "X_CHINESE-ETEN"},
		{20003, "X-CP20003"},
		{20004, "X-CP20004"},
		{20005, "X-CP20005"},
		{20105, "X-IA5"},
		{20106, "X-IA5-GERMAN"},
		{20107, "X-IA5-SWEDISH"},
		{20108, "X-IA5-NORWEGIAN"},
		{20127, "US-ASCII"},
		{20261, "X-CP20261"},
		{20269, "X-CP20269"},
		{20273, "IBM273"},
		{20277, "IBM277"},
		{20278, "IBM278"},
		{20280, "IBM280"},
		{20284, "IBM284"},
		{20285, "IBM285"},
		{20290, "IBM290"},
		{20297, "IBM297"},
		{20420, "IBM420"},
		{20423, "IBM423"},
		{20424, "IBM424"},
		{20833, "X-EBCDIC-KOREANEXTENDED"},
		{20838, "IBM-THAI"},
		{20866, "KOI8-R"},
		{20871, "IBM871"},
		{20880, "IBM880"},
		{20905, "IBM905"},
		{20924, "IBM00924"},
		{20932, "EUC-JP"},
		{20936, "X-CP20936"},
		{20949, "X-CP20949"},
		{21025, "CP1025"},
		{21027, nullptr},
		{21866, "KOI8-U"},
		{28591, "ISO-8859-1"},
		{28592, "ISO-8859-2"},
		{28593, "ISO-8859-3"},
		{28594, "ISO-8859-4"},
		{28595, "ISO-8859-5"},
		{28596, "ISO-8859-6"},
		{28597, "ISO-8859-7"},
		{28598, "ISO-8859-8"},
		{28599, "ISO-8859-9"},
		{28603, "ISO-8859-13"},
		{28605, "ISO-8859-15"},
		{29001, "X-EUROPA"},
		{38598, "ISO-8859-8-I"},
		{50220, "ISO-2022-JP"},
		{50221, "CSISO2022JP"},
		{50222, "ISO-2022-JP"},
		{50225, "ISO-2022-KR"},
		{50227, "X-CP50227"},
		{50229, nullptr},
		{50930, nullptr},
		{50931, nullptr},
		{50933, nullptr},
		{50935, nullptr},
		{50936, nullptr},
		{50937, nullptr},
		{50939, nullptr},
		{51932, "EUC-JP"},
		{51936, "EUC-CN"},
		{51949, "EUC-KR"},
		{51950, nullptr},
		{52936, "HZ-GB-2312"},
		{54936, "GB18030"},
		{57002, "X-ISCII-DE"},
		{57003, "X-ISCII-BE"},
		{57004, "X-ISCII-TA"},
		{57005, "X-ISCII-TE"},
		{57006, "X-ISCII-AS"},
		{57007, "X-ISCII-OR"},
		{57008, "X-ISCII-KA"},
		{57009, "X-ISCII-MA"},
		{57010, "X-ISCII-GU"},
		{57011, "X-ISCII-PA"},
		{65000, "UTF-7"},
		{65001, "UTF-8"},
}};

// Returns a view into buf, valid until buf is written again. Sixteen characters hold any 32-bit
// number, so the error code needs no check. No leading zeros are written, so "037" does not match
// code page 37.
std::string_view decimal(unsigned number, std::array<char, 16>& buf)
{
	auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), number);
	(void)ec;
	return {buf.data(), static_cast<size_t>(end - buf.data())};
}

constexpr char cr1[] = "\r", lf1[] = "\n";
// The wide forms contain NUL bytes and have no terminator, so the rows below give each length
// explicitly.
constexpr char cr16le[] = {'\r', '\0'}, lf16le[] = {'\n', '\0'};
constexpr char cr16be[] = {'\0', '\r'}, lf16be[] = {'\0', '\n'};
constexpr char cr32le[] = {'\r', '\0', '\0', '\0'}, lf32le[] = {'\n', '\0', '\0', '\0'};
constexpr char cr32be[] = {'\0', '\0', '\0', '\r'}, lf32be[] = {'\0', '\0', '\0', '\n'};

// One family of encoding names that share their line ends. Rows with fewer than eight names leave
// the remaining slots as empty views, which the lookup has to skip.
struct line_end_row
{
	std::array<std::string_view, 8> names;
	orv_line_end line_end;
};

// The last number of each row equals the length of its two sequences. The views point at the
// constants above, which have static storage, so a copied row stays valid.
constexpr std::array<line_end_row, 4> line_ends = {{
		{{"UNICODE", "UNICODELITTLE", "UTF-16", "UTF-16LE", "UTF16", "UTF16LE", "UCS-2", "UCS-2LE"},
				{{cr16le, 2}, {lf16le, 2}, 2}},
		{{"UNICODEBIG", "UNICODEFFFE", "UTF-16BE", "UTF16BE", "UCS-2BE"}, {{cr16be, 2}, {lf16be, 2}, 2}},
		{{"UTF-32", "UTF-32LE", "UTF32", "UTF32LE"}, {{cr32le, 4}, {lf32le, 4}, 4}},
		{{"UTF-32BE", "UTF32BE"}, {{cr32be, 4}, {lf32be, 4}, 4}},
}};

// Names of the Unicode encodings that the table does not hold but that the
// line-end rules know: without them such a file would be split into lines
// and its bytes passed on unconverted. Looked up after the table, exactly
// like the table's names.
constexpr std::array<orv_codepage, 15> unicode_names = {{
		{1200, "UTF-16LE"},
		{1200, "UTF16"},
		{1200, "UTF16LE"},
		{1200, "UNICODE"},
		{1200, "UNICODELITTLE"},
		{1200, "UCS-2"},
		{1200, "UCS-2LE"},
		{1201, "UTF-16BE"},
		{1201, "UTF16BE"},
		{1201, "UNICODEBIG"},
		{1201, "UCS-2BE"},
		{12000, "UTF-32LE"},
		{12000, "UTF32"},
		{12000, "UTF32LE"},
		{12001, "UTF32BE"},
}};

// The sizes are compared first, so that "UTF-16" does not match as a mere prefix of "UTF-16LE".
bool equal_nocase(std::string_view a, std::string_view b)
{
	return a.size() == b.size() && 0 == orv_compare_nocase_n(a, b, a.size());
}
}  // namespace

// A view of the static table, valid for the whole run. It includes the rows without a name, so
// callers must expect a null name.
std::span<const orv_codepage> orv_codepage_table()
{
	return codepages;
}

// Tries the table's names, then the bare number, then "cp" with a number, then the additional
// Unicode names; the first hit wins. Names are compared exactly, including case. On FAIL the
// output is left untouched.
int orv_codepage_lookup(std::string_view encoding, unsigned* codepage)
{
	// No encoding means code page 0, the same number that "ANSI" gives.
	if (encoding.empty())
	{
		*codepage = 0;
		return SUCCEED;
	}

	for (const orv_codepage& row : codepages)
	{
		// The null test must come first, as a string view cannot be compared with a null pointer.
		// Row order decides duplicates: "EUC-JP" gives 20932 and not 51932, "ISO-2022-JP" gives
		// 50220 and not 50222.
		if (nullptr != row.name && encoding == row.name)
		{
			*codepage = row.number;
			return SUCCEED;
		}
	}

	std::array<char, 16> buf;

	// Rows without a name count here, so "709" is found although no name leads to it. A number
	// that is not in the table, such as "1234", is not accepted.
	for (const orv_codepage& row : codepages)
	{
		if (encoding == decimal(row.number, buf))
		{
			*codepage = row.number;
			return SUCCEED;
		}
	}

	// Only the lower-case prefix is taken: "cp1252" gives 1252. "CP866" needs no prefix rule, as
	// it is a name in the table. A bare "cp" has no number and is passed over.
	if (2 < encoding.size() && encoding.starts_with("cp"))
	{
		std::string_view number = encoding.substr(2);

		for (const orv_codepage& row : codepages)
		{
			if (number == decimal(row.number, buf))
			{
				*codepage = row.number;
				return SUCCEED;
			}
		}
	}

	for (const orv_codepage& row : unicode_names)
	{
		if (encoding == row.name)
		{
			*codepage = row.number;
			return SUCCEED;
		}
	}

	return FAIL;
}

// Compares without regard to case, unlike the code-page lookup. An encoding that matches no row,
// such as "UTF-8" or an empty one, gets single-byte line ends.
orv_line_end orv_line_end_bytes(std::string_view encoding)
{
	for (const line_end_row& row : line_ends)
	{
		for (std::string_view name : row.names)
		{
			// Without the test for an empty name, an empty encoding would equal an unused slot of
			// the second row and get the two-byte big-endian line ends.
			if (!name.empty() && equal_nocase(encoding, name))
				return row.line_end;
		}
	}

	return {{cr1, 1}, {lf1, 1}, 1};
}

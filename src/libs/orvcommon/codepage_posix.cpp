// Code-page conversion on the native build, through iconv. Windows code-page
// numbers are mapped to iconv names: a few by hand, the rest as "CP<number>"
// or, failing that, by the table's own name.
#include "codepage_platform.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

#include "orvcommon.h"

namespace
{
struct iconv_name
{
	unsigned codepage;
	const char* name;
};

// Where the iconv name is not "CP<number>" nor the table's name. Code page 0
// is the ANSI code page, taken as 1252 here as on a western Windows system.
constexpr iconv_name special_names[] = {
		{0, "CP1252"},
		{20127, "ASCII"},
		{38598, "ISO-8859-8"},
		{50221, "ISO-2022-JP"},
		{51932, "EUC-JP"},
		{65000, "UTF-7"},
		{65001, "UTF-8"},
};

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

iconv_t open_converter(unsigned codepage)
{
	for (const iconv_name& row : special_names)
	{
		if (row.codepage == codepage)
			return iconv_open("UTF-8", row.name);
	}

	char name[32];

	std::snprintf(name, sizeof(name), "CP%u", codepage);

	if (iconv_t cd = iconv_open("UTF-8", name); no_converter != cd)
		return cd;

	for (const orv_codepage& row : orv_codepage_table())
	{
		if (row.number == codepage && nullptr != row.name)
			return iconv_open("UTF-8", row.name);
	}

	return no_converter;
}

// One open converter per thread, kept for the next line of the same code page.
class cached_converter
{
public:
	~cached_converter()
	{
		close();
	}

	iconv_t get(unsigned codepage)
	{
		if (no_converter != cd_ && codepage == codepage_)
		{
			iconv(cd_, nullptr, nullptr, nullptr, nullptr);
			return cd_;
		}

		close();
		cd_ = open_converter(codepage);
		codepage_ = codepage;

		return cd_;
	}

private:
	void close()
	{
		if (no_converter != cd_)
			iconv_close(cd_);

		cd_ = no_converter;
	}

	iconv_t cd_ = no_converter;
	unsigned codepage_ = 0;
};

thread_local cached_converter converter;
}  // namespace

int orv_platform_codepage_to_utf8(unsigned codepage, const char* bytes, size_t size, std::string& out)
{
	iconv_t cd = converter.get(codepage);

	if (no_converter == cd)
		return FAIL;

	char* in = const_cast<char*>(bytes);
	size_t in_left = size;
	char buf[1024];

	out.clear();
	out.reserve(size);

	for (bool flushed = false; !flushed;)
	{
		char* out_ptr = buf;
		size_t out_left = sizeof(buf);
		size_t rc;

		// Once the input is consumed, a last call writes what a stateful
		// encoding still holds back.
		if (0 == in_left)
		{
			rc = iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
			flushed = static_cast<size_t>(-1) != rc || E2BIG != errno;
		}
		else
			rc = iconv(cd, &in, &in_left, &out_ptr, &out_left);

		out.append(buf, static_cast<size_t>(out_ptr - buf));

		if (static_cast<size_t>(-1) == rc && 0 != in_left && E2BIG != errno)
		{
			// An undecodable or truncated sequence: one byte becomes U+FFFD.
			out.append("\xef\xbf\xbd");
			in++;
			in_left--;
		}
	}

	return SUCCEED;
}

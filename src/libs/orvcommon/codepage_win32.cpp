// Code pages and UTF-16 on Windows: the system's converters.
#include "codepage_platform.h"

#include <array>
#include <climits>
#include <vector>
#include <windows.h>

#include "orvcommon.h"

namespace
{
// Texts of up to this many UTF-16 units are converted without the heap.
constexpr size_t stack_units = 1024;

// Measures first, then converts into a string of exactly that length. An empty result stands for
// empty input, input longer than INT_MAX bytes and a failed conversion alike, so callers cannot
// tell these apart.
std::wstring to_wide(UINT codepage, std::string_view text)
{
	if (text.empty() || INT_MAX < text.size())
		return {};

	// Asked with no buffer, the conversion gives the UTF-16 units it needs
	// (the input has no NUL of its own, so neither has the output); 0 is a
	// failure, with the last error set.
	int length = MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);

	if (0 >= length)
		return {};

	std::wstring wide(static_cast<size_t>(length), L'\0');

	if (0 == MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length))
		return {};

	return wide;
}

int wide_to_utf8(const wchar_t* wide, int units, std::string& out)
{
	out.clear();

	// The system call treats a length of zero as an error, so empty text is answered here as a
	// success.
	if (0 == units)
		return SUCCEED;

	int length = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);

	if (0 >= length)
		return FAIL;

	out.resize(static_cast<size_t>(length));

	if (0 == WideCharToMultiByte(CP_UTF8, 0, wide, units, out.data(), length, nullptr, nullptr))
	{
		out.clear();
		return FAIL;
	}

	return SUCCEED;
}
}  // namespace

int orv_platform_codepage_to_utf8(unsigned codepage, const char* bytes, size_t size, std::string& out)
{
	out.clear();

	if (0 == size)
		return SUCCEED;

	if (INT_MAX < size)
		return FAIL;

	int units = MultiByteToWideChar(codepage, 0, bytes, static_cast<int>(size), nullptr, 0);

	if (0 >= units)
		return FAIL;

	// A text of 1024 units still fits this array; 1025 units go to the vector, which must outlive
	// the final conversion because wide points into it.
	std::array<wchar_t, stack_units> stack_buf;
	std::vector<wchar_t> heap_buf;
	wchar_t* wide = stack_buf.data();

	if (stack_units < static_cast<size_t>(units))
	{
		heap_buf.resize(static_cast<size_t>(units));
		wide = heap_buf.data();
	}

	if (0 == MultiByteToWideChar(codepage, 0, bytes, static_cast<int>(size), wide, units))
		return FAIL;

	return wide_to_utf8(wide, units, out);
}

std::wstring orv_utf8_to_wide(std::string_view text)
{
	return to_wide(CP_UTF8, text);
}

std::wstring orv_ansi_to_wide(std::string_view text)
{
	return to_wide(CP_ACP, text);
}

std::wstring orv_oem_to_wide(std::string_view text)
{
	return to_wide(CP_OEMCP, text);
}

std::string orv_wide_to_utf8(std::wstring_view text)
{
	std::string out;

	// A text too long for the int parameter gives an empty string, as does a failed conversion.
	if (INT_MAX >= text.size())
		wide_to_utf8(text.data(), static_cast<int>(text.size()), out);

	return out;
}

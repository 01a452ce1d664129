// The system's converter from a code page to UTF-8 (private to orvcommon).
#ifndef ORV_CODEPAGE_PLATFORM_H
#define ORV_CODEPAGE_PLATFORM_H

#include <cstddef>
#include <string>

// Converts size bytes in a Windows code page (0 is the ANSI code page) to
// UTF-8; bytes that cannot be decoded become U+FFFD. FAIL when this system
// cannot convert that code page at all.
int orv_platform_codepage_to_utf8(unsigned codepage, const char* bytes, size_t size, std::string& out);

#endif

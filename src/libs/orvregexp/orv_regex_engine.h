// The regular-expression engine: the C library's on the native build, the GNU
// library on Windows. Only regexp_engine.cpp includes this header, so engine
// types never leak into the rest of the product.
#ifndef ORV_REGEX_ENGINE_H
#define ORV_REGEX_ENGINE_H

#ifdef _WIN32
// The Windows library was compiled with large (64-bit) offsets and renamed
// entry points; its configuration must be seen before its header, or the
// structure layouts and symbol names would not match the compiled library.
#include <sys/types.h>
#include "regex_config.h"
#include "regex.h"
#else
#include <regex.h>
#endif

#endif

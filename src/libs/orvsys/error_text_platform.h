// The C library's text of an errno value, per platform. Not part of the
// public interface.
#ifndef ORVSYS_ERROR_TEXT_PLATFORM_H
#define ORVSYS_ERROR_TEXT_PLATFORM_H

#include <string>

std::string orv_c_error_text(int err);

#endif

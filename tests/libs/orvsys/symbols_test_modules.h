// A module that every test process has loaded, one of its functions, and a
// module that does not exist; defined per platform.
#ifndef SYMBOLS_TEST_MODULES_H
#define SYMBOLS_TEST_MODULES_H

extern const char* const test_loaded_module;
extern const char* const test_present_symbol;
extern const char* const test_missing_module;

#endif

# Cross build of the Windows x64 product with mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Windows dependencies (mbed TLS, GNU regex, GoogleTest) built once by
# scripts/setup.sh into a cache outside the source tree.
if(NOT ORV_WIN_DEPS)
  if(DEFINED ENV{ORV_WIN_DEPS})
    set(ORV_WIN_DEPS $ENV{ORV_WIN_DEPS})
  else()
    set(ORV_WIN_DEPS /opt/orvane-win64-deps)
  endif()
endif()
set(ORV_WIN_DEPS ${ORV_WIN_DEPS} CACHE PATH "Prefix of the cross-built Windows dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORV_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ORV_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

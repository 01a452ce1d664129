#!/usr/bin/env bash
# Cross-builds the Windows dependencies into $ORV_WIN_DEPS from Debian's
# sources: mbed TLS (source package "mbedtls", with Debian's own compile-time
# options so its config.h matches the native headers), the GNU regex module
# from gnulib, and GoogleTest from /usr/src/googletest. Static libraries only.
set -euo pipefail

: "${ORV_WIN_DEPS:?}"
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/toolchain-mingw64.cmake
work=$(mktemp -d /tmp/orvane-win-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs=${ORV_JOBS:-2}

host=x86_64-w64-mingw32
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORV_WIN_DEPS="$ORV_WIN_DEPS"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$ORV_WIN_DEPS")

echo "== mbed TLS"
(
  cd "$work"
  apt-get source -qq mbedtls >/dev/null 2>&1 || apt-get source mbedtls
  src=$(find . -maxdepth 1 -type d -name 'mbedtls-*' | head -n1)
  cd "$src"
  # Debian's own configuration lines, so that the structure layout (threading)
  # matches the native library's headers.
  grep -E '^\s*scripts/config\.py set ' debian/rules | sed 's/^\s*//' | while read -r line; do
    python3 $line
  done
  cmake -S . -B build-win "${cmake_cross[@]}" \
    -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF -DMBEDTLS_FATAL_WARNINGS=OFF \
    -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF >/dev/null
  cmake --build build-win -j"$jobs" >/dev/null
  cmake --install build-win >/dev/null
)

echo "== GNU regex (gnulib)"
(
  cd "$work"
  gnulib-tool --create-testdir --dir=regex-src --without-tests regex >/dev/null 2>&1
  cd regex-src
  ./configure -q --host=$host CC=$host-gcc-posix CFLAGS="-O2 -g" >/dev/null
  make -s -j"$jobs" >/dev/null 2>&1
  mkdir -p "$ORV_WIN_DEPS/lib" "$ORV_WIN_DEPS/include/gnuregex"
  cp gllib/libgnu.a "$ORV_WIN_DEPS/lib/libgnuregex.a"
  cp gllib/regex.h "$ORV_WIN_DEPS/include/gnuregex/regex.h"
  # The library was compiled with these macros from its config.h; every user
  # of its regex.h must see the same ones.
  {
    echo "/* Macros the GNU regex library was compiled with. */"
    echo "#pragma once"
    grep -E '^#define (_REGEX_[A-Z_]+|re_[a-z_]+|regcomp|regexec|regerror|regfree|__USE_GNU)\b' config.h || true
  } > "$ORV_WIN_DEPS/include/gnuregex/regex_config.h"
)

echo "== GoogleTest"
(
  cmake -S /usr/src/googletest -B "$work/gtest" "${cmake_cross[@]}" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$work/gtest" -j"$jobs" >/dev/null
  cmake --install "$work/gtest" >/dev/null
)

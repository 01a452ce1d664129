#!/usr/bin/env bash
# Cross-builds SQLite for the Windows agent's buffer file into $ORV_WIN_DEPS
# from Debian's source package "sqlite3" (with Debian's patches): the
# amalgamation is generated on the build machine (it needs tclsh), then
# compiled with mingw-w64 into a static library. A step of its own, so that
# adding it leaves the libraries that build-win-deps.sh installed untouched.
set -euo pipefail

: "${ORV_WIN_DEPS:?}"
work=$(mktemp -d /tmp/orvane-win-sqlite.XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs=${ORV_JOBS:-2}
host=x86_64-w64-mingw32

echo "== SQLite"
cd "$work"
apt-get source -qq sqlite3 >/dev/null 2>&1 || apt-get source sqlite3
src=$(find . -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
cd "$src"
# The amalgamation is plain C for any target; its generators run natively.
./configure -q --disable-tcl >/dev/null
make -s -j"$jobs" sqlite3.c sqlite3.h >/dev/null 2>&1
# Threads share one connection under the library's own mutexes; the agent
# loads no extensions.
$host-gcc-posix -O2 -fno-strict-aliasing -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
  -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -c sqlite3.c -o sqlite3.o
$host-ar rcs libsqlite3.a sqlite3.o
mkdir -p "$ORV_WIN_DEPS/lib" "$ORV_WIN_DEPS/include"
cp libsqlite3.a "$ORV_WIN_DEPS/lib/libsqlite3.a"
cp sqlite3.h sqlite3ext.h "$ORV_WIN_DEPS/include/" 2>/dev/null || cp sqlite3.h "$ORV_WIN_DEPS/include/"

#!/usr/bin/env bash
# Sets up the machine if needed, then builds and runs every test of both
# builds: the native build, the native build under AddressSanitizer (with
# UBSan and LeakSanitizer) and, for the tests that run threads, under
# ThreadSanitizer, every fuzz target over its corpus and for a bounded time,
# and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

status=0

# Runs a sanitized preset's tests. Every program, the ones that the
# end-to-end tests start included, writes its sanitizer output into the
# preset's report folder (the tests do not all look at a program's exit
# status), so a report there fails the run too. Every report ends with a
# SUMMARY line; warnings without one (an allocation that a test makes fail
# on purpose) are not reports.
sanitized_tests() {
  local preset=$1 reports=build/$1/sanitizer-reports found
  rm -rf "$reports"
  mkdir -p "$reports"
  ctest --preset "$preset" || status=1
  found=$(grep -l '^SUMMARY: ' "$reports"/* 2>/dev/null) || true
  if [ -n "$found" ]; then
    echo "$preset: sanitizer reports:"
    for report in $found; do
      echo "--- $report"
      head -n 60 "$report"
    done
    status=1
  fi
}

echo "== native build"
cmake --preset linux >/dev/null
cmake --build --preset linux
ctest --preset linux || status=1

echo "== native build with AddressSanitizer, UBSan and LeakSanitizer"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan
sanitized_tests linux-asan

echo "== tests that run threads, with ThreadSanitizer"
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan
sanitized_tests linux-tsan

echo "== fuzz targets: corpus replay and a bounded run"
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
./scripts/fuzz.sh || status=1

echo "== Windows build (tests under Wine)"
cmake --preset windows >/dev/null
cmake --build --preset windows
rm -f build/windows/wineprefix.retries
ctest --preset windows || status=1
if [ -s build/windows/wineprefix.retries ]; then
  echo "Wine did not start these test runs at the first attempt:"
  cat build/windows/wineprefix.retries
fi
./build/windows/wine-stop

if [ "$status" -ne 0 ]; then
  echo "tests FAILED"
else
  echo "all tests passed"
fi
exit "$status"

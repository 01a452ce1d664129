#!/usr/bin/env bash
# Sets up the machine if needed, then builds and runs every test of both
# builds: the native build, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

status=0
echo "== native build"
cmake --preset linux >/dev/null
cmake --build --preset linux
ctest --preset linux || status=1

echo "== Windows build (tests under Wine)"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows || status=1
./build/windows/wine-stop

if [ "$status" -ne 0 ]; then
  echo "tests FAILED"
else
  echo "all tests passed"
fi
exit "$status"

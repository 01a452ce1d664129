#!/usr/bin/env bash
# Sets up the machine if needed, builds the Windows agent and runs it under
# Wine in the foreground with scripts/run-agent.conf (listens on
# 127.0.0.1:10050). Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target orvane_duvure

trap './build/windows/wine-stop' EXIT
./build/windows/wine-run build/windows/bin/orvane_duvure.exe -c scripts/run-agent.conf -f "$@"

#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine to build and test both targets.
# Installs everything from Debian's packages, then cross-builds the Windows
# dependencies once into $ORV_WIN_DEPS (default /opt/orvane-win64-deps).
# Idempotent: a second run only checks and returns in seconds.
set -euo pipefail

ORV_WIN_DEPS=${ORV_WIN_DEPS:-/opt/orvane-win64-deps}
here=$(cd "$(dirname "$0")" && pwd)

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

packages=(
  g++ gcc make cmake ninja-build pkg-config git ca-certificates
  libmbedtls-dev libgtest-dev libgmock-dev googletest libbenchmark-dev rapidjson-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine64
  gnulib autoconf automake m4 dpkg-dev
  libsqlite3-dev tcl
  clang libclang-rt-14-dev openssl python3 procps
  wixl msitools osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Each cross-built step has its own stamp (the hash of its script), so that
# a new or changed step leaves the others' libraries as they are.
step_ready() {  # script stamp
  [ -f "$ORV_WIN_DEPS/$2" ] && [ "$(cat "$ORV_WIN_DEPS/$2")" = "$(sha256sum "$here/$1" | cut -d' ' -f1)" ]
}

if step_ready build-win-deps.sh .stamp && step_ready build-win-sqlite.sh .stamp-sqlite; then
  echo "setup: Windows dependencies ready in $ORV_WIN_DEPS"
  exit 0
fi

# apt-get source needs a deb-src entry for the machine's own suite.
if ! grep -rqs '^\s*\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "setup: adding a deb-src entry"
  src=/etc/apt/sources.list.d/orvane-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src" >/dev/null
  else
    grep -E '^\s*deb\s' /etc/apt/sources.list | sed -E 's/^\s*deb\s/deb-src /' | $SUDO tee /etc/apt/sources.list.d/orvane-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi

$SUDO mkdir -p "$ORV_WIN_DEPS"
$SUDO chown "$(id -u):$(id -g)" "$ORV_WIN_DEPS"
for step in "build-win-deps.sh .stamp" "build-win-sqlite.sh .stamp-sqlite"; do
  set -- $step
  if ! step_ready "$1" "$2"; then
    ORV_WIN_DEPS="$ORV_WIN_DEPS" "$here/$1"
    sha256sum "$here/$1" | cut -d' ' -f1 > "$ORV_WIN_DEPS/$2"
  fi
done
echo "setup: Windows dependencies built into $ORV_WIN_DEPS"

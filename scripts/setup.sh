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

if [ -f "$ORV_WIN_DEPS/.stamp" ] && [ "$(cat "$ORV_WIN_DEPS/.stamp")" = "$(sha256sum "$here/build-win-deps.sh" | cut -d' ' -f1)" ]; then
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
ORV_WIN_DEPS="$ORV_WIN_DEPS" "$here/build-win-deps.sh"
sha256sum "$here/build-win-deps.sh" | cut -d' ' -f1 > "$ORV_WIN_DEPS/.stamp"
echo "setup: Windows dependencies built into $ORV_WIN_DEPS"

#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tessaly: the
# native toolchain and sanitizer runtimes, mingw-w64 (i686 and x86-64, posix
# threads), zlib for both, Wine (32- and 64-bit) with Xvfb, a CJK font for the
# Chinese captions under Wine, msitools' wixl and msibuild for the installer
# packages, and the tools the tests and benchmarks use. Idempotent: apt is asked
# only when something is missing.
# Once everything is present it leaves build/setup.stamp (this script's checksum);
# later runs end at once while the stamp matches the script and dpkg has installed
# or removed nothing since. --force checks every package again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stamp=$root/build/setup.stamp
key="$(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1)"
dpkg_db=/var/lib/dpkg/status
if [ "${1:-}" != --force ] && [ -f "$stamp" ] && [ -f "$dpkg_db" ] && ! [ "$dpkg_db" -nt "$stamp" ] &&
   [ "$(cat "$stamp")" = "$key" ]; then
  echo "setup: all build and test tools are present (checked before; scripts/setup.sh --force checks again)"
  exit 0
fi

need=(
  build-essential cmake ninja-build pkg-config python3 git
  clang libclang-rt-14-dev llvm
  mingw-w64 mingw-w64-tools g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev zlib1g-dev
  wine wine32:i386 wine64 xvfb xauth x11-utils
  libxml2-utils libpng-dev libcairo2-dev imagemagick libgif-dev
  fonts-wqy-microhei locales
  msitools wixl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

arch_added=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  arch_added=1
fi

missing=()
for p in "${need[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ $arch_added = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
mkdir -p "$(dirname "$stamp")"
echo "$key" >"$stamp"
echo "setup: all build and test tools are present"

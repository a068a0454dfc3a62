#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tessaly.
# Idempotent: packages already present are skipped, and apt is only asked
# when something is missing.
set -euo pipefail

need=(
  build-essential cmake ninja-build pkg-config python3 git
  clang libclang-rt-14-dev llvm
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev zlib1g-dev
  wine wine32 wine64 winbind xvfb xauth x11-utils
  libxml2-utils libpng-dev libcairo2-dev imagemagick
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  updated=""
fi

missing=()
for p in "${need[@]}"; do
  base=${p%%:*}
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ "${updated-x}" = "" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
echo "setup: all build and test tools are present"

#!/usr/bin/env bash
# Configures and builds both configurations and lays out dist/.
# The native build (tools, tests, the movie maker) uses AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=ON >/dev/null
cmake --build build/native -j "$jobs"

cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DTESSALY_WINE="$root/scripts/wine.sh" \
  -DTESSALY_DATA_DIR="$root/build/native/data/out" >/dev/null
cmake --build build/win32 -j "$jobs"

# dist/: what a user installs, side by side.
rm -rf dist; mkdir -p dist
# The modules go out without their debug information (the build folder keeps it).
for f in build/win32/shell/Tessaly.dll build/win32/player/wren.dll; do
  [ -f "$f" ] && i686-w64-mingw32-strip -o "dist/$(basename "$f")" "$f"
done
if [ -d build/native/data/out ]; then cp -r build/native/data/out/. dist/; fi
echo "build: dist/ holds $(ls dist | wc -l) files"

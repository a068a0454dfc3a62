#!/usr/bin/env bash
# Configures and builds both configurations and lays out dist/.
# The native build (tools, tests, the movie maker) uses AddressSanitizer and UBSan.
#
# On a built tree it does only what is needed: setup.sh ends at once when it has
# checked before (build/setup.stamp); a build folder is configured when it is not
# yet, when its options here changed, or when a file of the source tree appeared or
# went away (the CMake files decide by the presence of folders and files); changed
# CMake files alone make `cmake --build` configure again by itself. dist/ is laid out
# again only when a module, a movie or dist/ itself changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)

# The names of the files of the source tree, for configure_once.
tree=$(find . \( -path ./build -o -path ./dist -o -name .git -o -name __pycache__ \) -prune \
         -o ! -type d -print | LC_ALL=C sort | sha256sum | cut -d' ' -f1)

configure_once() {  # build-folder cmake-options...
  local dir=$1; shift
  local key; key=$(printf '%s\n' "$@" "$tree" | sha256sum | cut -d' ' -f1)
  if [ -f "$dir/build.ninja" ] && [ "$(cat "$dir/tessaly-configured" 2>/dev/null)" = "$key" ]; then
    return 0
  fi
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  echo "$key" >"$dir/tessaly-configured"
}

configure_once build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=ON
cmake --build build/native -j "$jobs"

configure_once build/win32 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DTESSALY_WINE="$root/scripts/wine.sh" \
  -DTESSALY_DATA_DIR="$root/build/native/data/out"
cmake --build build/win32 -j "$jobs"

# dist/: what a user installs, side by side. Laid out again when its inputs or its
# own files differ (name, size, time) from when it was last laid out.
modules=(build/win32/shell/Tessaly.dll build/win32/player/wren.dll)
dist_state() {
  shopt -s nullglob
  stat -c '%n %s %.9Y' "${modules[@]}" build/native/data/out/* dist/* 2>/dev/null || true
  shopt -u nullglob
}
if [ "$(dist_state)" != "$(cat build/dist.stamp 2>/dev/null)" ]; then
  rm -rf dist; mkdir -p dist
  # The modules go out without their debug information (the build folder keeps it).
  for f in "${modules[@]}"; do
    if [ -f "$f" ]; then i686-w64-mingw32-strip -o "dist/$(basename "$f")" "$f"; fi
  done
  if [ -d build/native/data/out ]; then cp -r build/native/data/out/. dist/; fi
  dist_state >build/dist.stamp
fi
echo "build: dist/ holds $(ls dist | wc -l) files"

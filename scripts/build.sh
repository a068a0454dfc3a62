#!/usr/bin/env bash
# Configures and builds the three configurations and lays out dist/: native (tools,
# tests, the movie maker; with AddressSanitizer and UBSan), and the Windows modules,
# substitute host and Wine tests for 32-bit (build/win32) and 64-bit (build/win64).
#
# On a built tree it does only what is needed: setup.sh ends at once when it has
# checked before (build/setup.stamp); a build folder is configured when it is not
# yet, when its options here changed, or when a file of the source tree appeared or
# went away (the CMake files decide by the presence of folders and files); changed
# CMake files alone make `cmake --build` configure again by itself. dist/ is laid out
# again only when a module, a movie or dist/ itself changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/locale.sh"
use_existing_locale "$root"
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

for bits in 32 64; do
  toolchain=cmake/mingw-i686.cmake
  [ $bits = 64 ] && toolchain=cmake/mingw-x86_64.cmake
  configure_once build/win$bits -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=$toolchain \
    -DTESSALY_WINE="$root/scripts/wine.sh" \
    -DTESSALY_DATA_DIR="$root/build/native/data/out"
  cmake --build build/win$bits -j "$jobs"
done

# dist/: what a user installs, side by side: the 32-bit modules with the movies in
# dist/, the 64-bit ones with the same movies in dist/x64/. Laid out again when its
# inputs or its own files differ (name, size, time) from when it was last laid out.
modules=(shell/Tessaly.dll wren/wren.dll)
# Beside them, the command-line tool swf2gif.exe of each bitness: for users, not part
# of the add-in, so the packages (made from the build folders) do not carry it.
tools=(tools/swf2gif/swf2gif.exe)
# The installer packages (packaging/, made by each Windows configuration) go to
# dist/packages/.
version=$(head -n 1 VERSION)
packages=(build/win32/package/Tessaly-$version-x86.msi build/win64/package/Tessaly-$version-x64.msi)
dist_state() {
  shopt -s nullglob
  stat -c '%n %s %.9Y' "${modules[@]/#/build/win32/}" "${modules[@]/#/build/win64/}" "${tools[@]/#/build/win32/}" \
    "${tools[@]/#/build/win64/}" "${packages[@]}" \
    build/native/data/out/* dist/* dist/x64/* dist/packages/* 2>/dev/null || true
  shopt -u nullglob
}
lay_out() {  # build-folder target-folder
  mkdir -p "$2"
  # The modules go out without their debug information (the build folder keeps it);
  # the x86-64 strip reads both formats.
  for f in "${modules[@]}" "${tools[@]}"; do
    # SOURCE_DATE_EPOCH: strip writes no time of its own, so these are the bytes the
    # packages hold (packaging/build-package.sh strips alike).
    if [ -f "$1/$f" ]; then SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$2/$(basename "$f")" "$1/$f"; fi
  done
  if [ -d build/native/data/out ]; then cp -r build/native/data/out/. "$2/"; fi
}
if [ "$(dist_state)" != "$(cat build/dist.stamp 2>/dev/null)" ]; then
  rm -rf dist
  lay_out build/win32 dist
  lay_out build/win64 dist/x64
  mkdir -p dist/packages
  for p in "${packages[@]}"; do if [ -f "$p" ]; then cp "$p" dist/packages/; fi; done
  dist_state >build/dist.stamp
fi
echo "build: dist/ holds $(find dist -maxdepth 1 -type f | wc -l) files, dist/x64/ $(find dist/x64 -type f 2>/dev/null | wc -l)," \
  "dist/packages/ $(find dist/packages -type f 2>/dev/null | wc -l)"

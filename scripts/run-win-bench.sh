#!/usr/bin/env bash
# Builds the Windows benchmarks (Release, no debug info) and runs them under Wine.
# Benchmarks measure; they assert nothing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
build=build/bench-win32
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DTESSALY_WINE="$root/scripts/wine.sh" >/dev/null
cmake --build "$build" -j "$jobs" --target connect_bench player_bench gif_bench about_bench control_bench memory_bench
for b in "$build"/bench/win/*_bench.exe; do
  [ -f "$b" ] || continue
  echo "== $(basename "$b" .exe) (Wine)"
  (cd "$(dirname "$b")" && timeout 300 "$root/scripts/wine.sh" "./$(basename "$b")")
done

#!/usr/bin/env bash
# Builds the Windows benchmarks (Release, no debug info) for 32-bit and 64-bit and runs
# them under Wine. Benchmarks measure; they assert nothing. overlay_bench is built here
# and run by bench/overlay_cost.sh, on X screens of its own sizes.
#   scripts/run-win-bench.sh [32|64]   (both when not given)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
for bits in ${1:-32 64}; do
  toolchain=cmake/mingw-i686.cmake
  [ "$bits" = 64 ] && toolchain=cmake/mingw-x86_64.cmake
  build=build/bench-win$bits
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON \
    -DCMAKE_TOOLCHAIN_FILE=$toolchain -DTESSALY_WINE="$root/scripts/wine.sh" >/dev/null
  cmake --build "$build" -j "$jobs" --target connect_bench player_bench gif_bench about_bench control_bench memory_bench overlay_bench
  for b in "$build"/bench/win/*_bench.exe; do
    [ -f "$b" ] || continue
    case $(basename "$b") in overlay_bench.exe) continue ;; esac
    echo "== $(basename "$b" .exe) ($bits-bit, Wine)"
    (cd "$(dirname "$b")" && timeout 300 "$root/scripts/wine.sh" "./$(basename "$b")")
  done
done

#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them. Benchmarks measure speed
# and memory; they are not tests and assert nothing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs"
for b in build/bench/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
echo "== gif_vs_ffmpeg"
bench/gif_vs_ffmpeg.sh build/bench || echo "gif_vs_ffmpeg: failed"
if [ -x scripts/run-win-bench.sh ]; then scripts/run-win-bench.sh; fi
echo "== overlay_cost"
bench/overlay_cost.sh || echo "overlay_cost: failed"

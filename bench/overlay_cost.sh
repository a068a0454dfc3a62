#!/usr/bin/env bash
# The overlay's cost from outside, under Wine: for each bitness and each screen size,
# an X server (Xvfb) of that size of its own, and bench/win/overlay_bench.exe playing
# every effect movie on it (the process's, the X server's and wineserver's CPU,
# memory, the overlay's counters, what it covers; CloseFlash). Measures, asserts
# nothing.
#
#   bench/overlay_cost.sh [--build DIR] [--wren32 PATH] [--wren64 PATH]
#                         [--movies DIR] [--bits 32,64] [--screens 1920x1080,3840x2160]
#                         [--seconds N]
#
# --build DIR   another checkout: its build/win32 and build/win64 wren.dll and its
#               movies (build/native/data/out, or dist/); its own overlay_bench.exe
#               (build/bench-win32, -win64) where it has one, this checkout's otherwise
# --wren32/--wren64 PATH   a wren.dll of that bitness to measure instead
# --movies DIR  the effect movies A.dll..M.dll to play instead
# Without them: this checkout's bench builds (build/bench-win32, -win64, made here
# when missing, as scripts/run-win-bench.sh makes them) with their own wren.dll.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir="" wren32="" wren64="" movies="" bits_list="32,64" screens="1920x1080,3840x2160" seconds=3
while [ $# -gt 0 ]; do
  case $1 in
    --build) build_dir=$(cd "$2" && pwd); shift 2 ;;
    --wren32) wren32=$(realpath "$2"); shift 2 ;;
    --wren64) wren64=$(realpath "$2"); shift 2 ;;
    --movies) movies=$(cd "$2" && pwd); shift 2 ;;
    --bits) bits_list=$2; shift 2 ;;
    --screens) screens=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "overlay_cost: unknown argument $1" >&2; exit 2 ;;
  esac
done

. "$root/scripts/xserver.sh"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

# The bench of one bitness: the other checkout's, or this one's (built when missing).
bench_exe() {  # bits
  local exe
  if [ -n "$build_dir" ]; then
    exe=$build_dir/build/bench-win$1/bench/win/overlay_bench.exe
    if [ -f "$exe" ]; then echo "$exe"; return; fi
  fi
  exe=$root/build/bench-win$1/bench/win/overlay_bench.exe
  if [ ! -f "$exe" ]; then
    local toolchain=cmake/mingw-i686.cmake
    [ "$1" = 64 ] && toolchain=cmake/mingw-x86_64.cmake
    cmake -S . -B "build/bench-win$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON \
      -DCMAKE_TOOLCHAIN_FILE=$toolchain -DTESSALY_WINE="$root/scripts/wine.sh" >/dev/null
    cmake --build "build/bench-win$1" -j "$(nproc 2>/dev/null || echo 2)" --target overlay_bench >/dev/null
  fi
  echo "$exe"
}

# The movies: --movies, the other checkout's, this checkout's, or the bench's own default.
if [ -z "$movies" ]; then
  candidates=("$root/build/native/data/out")
  [ -n "$build_dir" ] && candidates=("$build_dir/build/native/data/out" "$build_dir/dist")
  for d in "${candidates[@]}"; do
    if [ -f "$d/A.dll" ]; then movies=$d; break; fi
  done
fi

for bits in ${bits_list//,/ }; do
  wren=""
  [ -n "$build_dir" ] && wren=$build_dir/build/win$bits/wren/wren.dll
  [ "$bits" = 32 ] && [ -n "$wren32" ] && wren=$wren32
  [ "$bits" = 64 ] && [ -n "$wren64" ] && wren=$wren64
  if [ -n "$wren" ] && [ ! -f "$wren" ]; then
    echo "overlay_cost: $wren not found" >&2
    exit 1
  fi
  exe=$(bench_exe "$bits")
  for screen in ${screens//,/ }; do
    echo "== win$bits $screen"
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
    unset DISPLAY
    if ! start_xserver 200 260 "$screen" || [ -z "$xvfb_pid" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "overlay_cost: no X server of $screen" >&2
      exit 1
    fi
    export TESSALY_XSERVER_PID=$xvfb_pid
    rc=0
    (cd "$(dirname "$exe")" && timeout 900 "$root/scripts/wine.sh" "./$(basename "$exe")" \
      "${wren:+$(winpath "$wren")}" "${movies:+$(winpath "$movies")}" "$seconds") || rc=$?
    # The prefix's wineserver and its helpers end with the last program, before the X
    # server they drew on goes away.
    WINEPREFIX=$(wine_prefix) wineserver -w 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    unset DISPLAY TESSALY_XSERVER_PID
    [ "$rc" = 0 ] || echo "overlay_cost: overlay_bench ended with $rc"
  done
done

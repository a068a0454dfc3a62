#!/usr/bin/env bash
# Builds everything and runs every native, script and Wine test. Each test binary
# prints its own "N passed, M failed" line; this script adds them up and ends with
# one summary line. A binary that crashes or exits non-zero without saying why
# counts as one failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

scripts/build.sh || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

logs=build/test-logs
rm -rf "$logs"; mkdir -p "$logs"

# One X server and one wineserver for all Wine tests.
. "$root/scripts/xserver.sh"
start_xserver 90 140 || true
cleanup() {
  WINEPREFIX=$(wine_prefix) wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

run_one() {  # name kind path args
  local name=$1 kind=$2 path=$3 args=$4 log=$logs/$1.log
  case $kind in
    native) (cd "$(dirname "$path")" && timeout 900 "$path" $args) >"$log" 2>&1 ;;
    script) (timeout 900 bash -c "$path") >"$log" 2>&1 ;;
    wine)   (cd "$(dirname "$path")" && timeout 300 "$root/scripts/wine.sh" "$path" $args) >"$log" 2>&1 ;;
  esac
  echo $? >"$logs/$name.rc"
}
export -f run_one
export logs root

lists=()
for b in build/native build/win32; do [ -f $b/tests.list ] && lists+=($b/tests.list); done
all=$(cat "${lists[@]}" | grep -v '^$')

# Parallel tests first, then the serial ones one at a time.
echo "$all" | awk -F'|' '$3=="parallel"' | while IFS='|' read -r name kind mode path args; do
  printf '%s\0%s\0%s\0%s\0' "$name" "$kind" "$path" "$args"
done | xargs -0 -n 4 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" "$3"'
echo "$all" | awk -F'|' '$3=="serial"' | while IFS='|' read -r name kind mode path args; do
  run_one "$name" "$kind" "$path" "$args"
done

total_p=0; total_f=0; total_s=0
while IFS='|' read -r name kind mode path args; do
  [ -n "$name" ] || continue
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo 1)
  line=$(grep -aE '[0-9]+ passed, [0-9]+ failed' "$logs/$name.log" | tail -n 1)
  p=0; f=0; s=0
  if [ -n "$line" ]; then
    p=$(echo "$line" | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+')
    f=$(echo "$line" | grep -oE '[0-9]+ failed' | grep -oE '[0-9]+')
    s=$(echo "$line" | grep -oE '[0-9]+ skipped' | grep -oE '[0-9]+' || true); s=${s:-0}
  fi
  if [ "$rc" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  if [ -z "$line" ] && [ "$rc" = 0 ]; then p=1; fi
  status=ok; [ "$f" != 0 ] && status=FAIL
  printf '%-4s %-28s %s passed, %s failed, %s skipped (%s)\n' "$status" "$name" "$p" "$f" "$s" "$kind"
  if [ "$f" != 0 ]; then
    grep -aE 'FAIL|failed:|ERROR|Sanitizer|runtime error|timeout' "$logs/$name.log" | head -n 20 | sed 's/^/       /'
    echo "       (full log: $logs/$name.log)"
  fi
  total_p=$((total_p + p)); total_f=$((total_f + f)); total_s=$((total_s + s))
done <<<"$all"

echo
if [ "$total_s" != 0 ]; then
  echo "$total_p passed, $total_f failed, $total_s skipped"
else
  echo "$total_p passed, $total_f failed"
fi
[ "$total_f" = 0 ]

#!/usr/bin/env bash
# Builds everything and runs every native, script and Wine test, or those chosen.
#   scripts/run-tests.sh [-t TESTS] [-c CASE] [--no-build] [--list FILE]... [--logs DIR]
# -t: test names (as in build/*/tests.list) or shell patterns, separated by commas or
#     spaces ("swf_header_read_test", "addin_*", "com_test,player_*"); -c: passed to each
#     chosen testkit binary, which runs only the cases whose name contains it (script
#     tests run whole). --no-build, --list and --logs run the tests of the given lists
#     as they are (the runner's own test uses them).
# Each test prints its own "N passed, M failed[, K skipped]" line; this script adds
# them up and ends with one summary line. A test that exits without that line, that
# crashes, times out or exits non-zero without reporting a failure counts as one
# failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/locale.sh"
use_existing_locale "$root"
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

patterns="" case_filter="" build=1 lists=() logs=build/test-logs
while [ $# -gt 0 ]; do
  case $1 in
    -t) patterns=${2-}; shift 2 || shift ;;
    -c) case_filter=${2-}; shift 2 || shift ;;
    --no-build) build=0; shift ;;
    --list) lists+=("$2"); shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    *) echo "run-tests.sh: unknown argument $1" >&2; echo "0 passed, 1 failed"; exit 2 ;;
  esac
done

if [ $build = 1 ]; then
  scripts/build.sh || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }
fi
if [ ${#lists[@]} = 0 ]; then
  for b in build/native build/win32 build/win64; do [ -f $b/tests.list ] && lists+=($b/tests.list); done
fi

if [ ${#lists[@]} = 0 ]; then
  echo "no test lists (build/native/tests.list, build/win32/tests.list, build/win64/tests.list); nothing was run"
  echo "0 passed, 1 failed"; exit 1
fi
all=$(cat "${lists[@]}" | grep -v '^$')

if [ -n "$patterns" ]; then
  IFS=', ' read -r -a wanted <<<"$patterns"
  chosen="" unmatched=""
  for w in "${wanted[@]}"; do
    hit=0
    while IFS='|' read -r name _; do
      # shellcheck disable=SC2053  # the pattern is meant as a pattern
      if [[ $name == $w ]]; then hit=1; [[ $chosen == *$'\n'"$name"$'\n'* ]] || chosen+=$'\n'"$name"$'\n'; fi
    done <<<"$all"
    [ $hit = 1 ] || unmatched+=" '$w'"
  done
  if [ -n "$unmatched" ] || [ -z "$chosen" ]; then
    echo "no test is named or matches${unmatched:- '$patterns'}; nothing was run. The tests are:"
    echo "$all" | cut -d'|' -f1 | paste -sd' ' | fold -s -w 96 | sed 's/ *$//; s/^/  /'
    echo
    echo "0 passed, 1 failed"
    exit 1
  fi
  all=$(echo "$all" | awk -F'|' 'NR == FNR { keep[$0] = 1; next } keep[$1]' <(printf '%s\n' "$chosen") -)
fi

rm -rf "$logs"; mkdir -p "$logs"

# One X server and one wineserver for all Wine tests, when there are any.
xvfb_pid=""
if echo "$all" | awk -F'|' '$2 == "wine" { found = 1 } END { exit !found }'; then
  . "$root/scripts/xserver.sh"
  start_xserver 90 140 || true
  cleanup() {
    WINEPREFIX=$(wine_prefix) wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  }
  trap cleanup EXIT
fi

timeout_of() {  # kind
  case $1 in wine) echo 300 ;; *) echo 900 ;; esac
}
run_one() {  # name kind path args
  local name=$1 kind=$2 path=$3 args=$4 log=$logs/$1.log limit argv
  limit=$(timeout_of "$kind")
  # A case filter replaces the listed arguments: testkit reads its filter from argv[1].
  if [ -n "$case_filter" ]; then argv=("$case_filter"); else read -r -a argv <<<"$args"; fi
  case $kind in
    native) (cd "$(dirname "$path")" && timeout "$limit" "$path" "${argv[@]}") >"$log" 2>&1 ;;
    script) (timeout "$limit" bash -c "$path") >"$log" 2>&1 ;;
    wine)   (cd "$(dirname "$path")" && timeout "$limit" "$root/scripts/wine.sh" "$path" "${argv[@]}") >"$log" 2>&1 ;;
    *)      echo "unknown kind of test: $kind" >"$log"; false ;;
  esac
  echo $? >"$logs/$name.rc"
}
export -f run_one timeout_of
export logs root case_filter

# Parallel tests first, then the serial ones one at a time.
echo "$all" | awk -F'|' '$3=="parallel"' | while IFS='|' read -r name kind mode path args; do
  printf '%s\0%s\0%s\0%s\0' "$name" "$kind" "$path" "$args"
done | xargs -0 -r -n 4 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" "$3"'
echo "$all" | awk -F'|' '$3=="serial"' | while IFS='|' read -r name kind mode path args; do
  run_one "$name" "$kind" "$path" "$args"
done

summary='([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) skipped)?'$'\r''?$'
total_p=0; total_f=0; total_s=0
while IFS='|' read -r name kind mode path args; do
  [ -n "$name" ] || continue
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo "none")
  line=$(grep -aE "$summary" "$logs/$name.log" 2>/dev/null | tail -n 1)
  p=0; f=0; s=0; why=""
  if [[ $line =~ $summary ]]; then
    p=${BASH_REMATCH[1]}; f=${BASH_REMATCH[2]}; s=${BASH_REMATCH[4]:-0}
  fi
  if [ "$rc" = none ]; then why="did not run"
  elif [ "$rc" = 124 ]; then why="timed out after $(timeout_of "$kind") s"
  elif [ "$rc" = 127 ]; then why="could not be started (exit 127)"
  elif [ "$rc" -gt 128 ] 2>/dev/null; then why="crashed (signal $((rc - 128)))"
  elif [ -z "$line" ]; then why="exited $rc without a \"N passed, M failed\" line"
  elif [ "$rc" != 0 ] && [ "$f" = 0 ]; then why="exited $rc after reporting no failure"
  fi
  if [ -n "$why" ] && [ "$f" = 0 ]; then f=1; fi
  status=ok; [ "$f" != 0 ] && status=FAIL
  printf '%-4s %-28s %s passed, %s failed, %s skipped (%s)\n' "$status" "$name" "$p" "$f" "$s" "$kind"
  if [ -n "$case_filter" ] && [ "$kind" = script ]; then
    echo "       (a script test runs whole: the case filter is not passed to it)"
  fi
  if [ "$f" != 0 ]; then
    [ -n "$why" ] && echo "       $why"
    grep -aE 'FAIL|failed:|ERROR|Sanitizer|runtime error|timeout' "$logs/$name.log" 2>/dev/null | head -n 20 | sed 's/^/       /'
    echo "       (full log: $logs/$name.log)"
  fi
  total_p=$((total_p + p)); total_f=$((total_f + f)); total_s=$((total_s + s))
done <<<"$all"

if [ -n "$case_filter" ] && [ $((total_p + total_f + total_s)) = 0 ]; then
  echo "no case of the tests run has a name that contains '$case_filter'"
  total_f=1
fi

echo
if [ "$total_s" != 0 ]; then
  echo "$total_p passed, $total_f failed, $total_s skipped"
else
  echo "$total_p passed, $total_f failed"
fi
[ "$total_f" = 0 ]

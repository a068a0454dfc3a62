#!/usr/bin/env bash
# The test runner (scripts/run-tests.sh) against a list of fake tests: how it counts
# tests that pass, fail, crash, lie or print no summary, how it chooses tests by name
# or pattern, passes a case filter on, and keeps serial tests apart.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {  # what, then the command; the command's status decides
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $what"; fi
}

fake() {  # name, then the body of the fake test (a bash script)
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$tmp/$1"
  chmod +x "$tmp/$1"
}
fake good 'echo "ok   a"; echo "good: 2 passed, 0 failed, 1 skipped"'
fake failing 'echo "FAIL b"; echo "failing: 1 passed, 2 failed"; exit 1'
fake silent 'echo "ran, but said nothing about it"'
fake crash 'echo "ok   a"; kill -SEGV $$'
fake lying 'echo "lying: 3 passed, 0 failed"; exit 1'
fake crlf 'printf "crlf: 2 passed, 0 failed\r\n"'
fake good_trailer 'echo "good_trailer: 4 passed, 0 failed"; echo "and a last word"'
fake args 'echo "argv1=${1-}"; echo "args: 1 passed, 0 failed"'
# Serial tests never overlap: each holds a folder while it runs. (@NAME@ stands for the
# test's name; a letter would also be replaced where the random $tmp holds it.)
serial='if mkdir "'$tmp'/held"; then sleep 0.3; rmdir "'$tmp'/held"; echo "@NAME@: 1 passed, 0 failed";
else echo "@NAME@: 0 passed, 1 failed"; exit 1; fi'
fake serial_a "${serial//@NAME@/serial_a}"
fake serial_b "${serial//@NAME@/serial_b}"
fake script_ok 'echo "script_ok: 5 passed, 0 failed"'

{
  for t in good failing silent crash lying crlf good_trailer; do echo "$t|native|parallel|$tmp/$t|"; done
  echo "args|native|parallel|$tmp/args|listed"
  echo "missing|native|parallel|$tmp/not-built|"
  echo "serial_a|native|serial|$tmp/serial_a|"
  echo "serial_b|native|serial|$tmp/serial_b|"
  echo "script_ok|script|parallel|bash $tmp/script_ok|"
  echo "script_silent|script|parallel|bash $tmp/silent|"
} >"$tmp/tests.list"

run() {  # out-file, then run-tests.sh arguments; leaves the exit status in $tmp/rc
  local out=$1; shift
  "$root/scripts/run-tests.sh" --no-build --list "$tmp/tests.list" --logs "$tmp/logs" "$@" >"$tmp/$out" 2>&1
  echo $? >"$tmp/rc"
}
has() { grep -qE -- "$2" "$tmp/$1"; }
last_line() { [ "$(tail -n 1 "$tmp/$1")" = "$2" ]; }
status() { [ "$(cat "$tmp/rc")" "$@" ]; }
result() {  # out-file status name counts kind: its line in the runner's output
  has "$1" "^$2 +$3 +$4 \\($5\\)\$"
}

run all
while IFS=' ' read -r st name p f s kind; do
  check "all: $name is $st with $p/$f/$s" result all "$st" "$name" "$p passed, $f failed, $s skipped" "$kind"
done <<'EOF'
ok   good          2 0 1 native
FAIL failing       1 2 0 native
FAIL silent        0 1 0 native
FAIL crash         0 1 0 native
FAIL lying         3 1 0 native
ok   crlf          2 0 0 native
ok   good_trailer  4 0 0 native
ok   args          1 0 0 native
FAIL missing       0 1 0 native
ok   serial_a      1 0 0 native
ok   serial_b      1 0 0 native
ok   script_ok     5 0 0 script
FAIL script_silent 0 1 0 script
EOF
check "all: the reasons are given" bash -c "grep -q 'exited 0 without a' '$tmp/all' &&
  grep -q 'crashed (signal 11)' '$tmp/all' && grep -q 'exited 1 after reporting no failure' '$tmp/all' &&
  grep -q 'could not be started' '$tmp/all'"
check "all: the listed argument reaches the test" grep -q '^argv1=listed$' "$tmp/logs/args.log"
check "all: summary line" last_line all "20 passed, 7 failed, 1 skipped"
check "all: exit status" status != 0

run one -t good
check "T=name: runs that test" result one ok good "2 passed, 0 failed, 1 skipped" native
check "T=name: runs nothing else" test "$(grep -cE '^(ok|FAIL) ' "$tmp/one")" = 1
check "T=name: summary line" last_line one "2 passed, 0 failed, 1 skipped"
check "T=name: exit status" status = 0

run several -t 'serial_*,script_ok,crash'
check "T=patterns: the tests they match" test "$(grep -oE '^(ok|FAIL) +[a-z_]+' "$tmp/several" | awk '{print $2}' | sort | paste -sd' ')" = "crash script_ok serial_a serial_b"
check "T=patterns: summary line" last_line several "7 passed, 1 failed"

run none -t 'nosuch*'
check "T=unknown: says nothing ran" has none "no test is named or matches 'nosuch\\*'; nothing was run"
check "T=unknown: lists the tests" has none "^  good failing silent"
check "T=unknown: no result lines" bash -c "! grep -qE '^(ok|FAIL) ' '$tmp/none'"
check "T=unknown: summary line" last_line none "0 passed, 1 failed"
check "T=unknown: exit status" status != 0

run typo -t 'good,nosuch'
check "T=one unknown of several: names it" has typo "no test is named or matches 'nosuch'; nothing was run"
check "T=one unknown of several: runs nothing" bash -c "! grep -qE '^(ok|FAIL) ' '$tmp/typo'"
check "T=one unknown of several: exit status" status != 0

run filtered -t 'args,script_ok' -c 'the case'
check "CASE: reaches the binary as argv[1]" grep -q '^argv1=the case$' "$tmp/logs/args.log"
check "CASE: a script test runs whole, saying so" has filtered "case filter is not passed"

echo "runner_test: $passed passed, $failed failed"
[ "$failed" = 0 ]

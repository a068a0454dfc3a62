#!/usr/bin/env bash
# swf2gif from the outside: a movie to a GIF that giflib reads, the summary line, and
# for every bad use and failure one line on stderr, a non-zero exit and no file left.
# usage: swf2gif_test.sh SWF2GIF GIFCHECK MOVIES_DIR
set -u
tool=$1 gifcheck=$2 movies=$3
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {  # name, then the command; the command's status decides
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name"; fi
}
# Nothing but the inputs in the folder (no OUT, no OUT.part-*).
clean() { [ -z "$(ls -A "$tmp/out")" ]; }
# Runs the tool expecting exit status $1 with exactly one line on stderr, nothing on
# stdout and no file written.
refuses() {
  local want=$1; shift
  rm -rf "$tmp/out"; mkdir "$tmp/out"
  "$tool" "$@" >"$tmp/stdout" 2>"$tmp/stderr"
  local rc=$?
  [ "$rc" = "$want" ] || { echo "  exit $rc, not $want: $(cat "$tmp/stderr")"; return 1; }
  [ "$(wc -l <"$tmp/stderr")" = 1 ] && grep -q '^swf2gif: ' "$tmp/stderr" || { echo "  stderr: $(cat "$tmp/stderr")"; return 1; }
  [ ! -s "$tmp/stdout" ] || { echo "  stdout: $(cat "$tmp/stdout")"; return 1; }
  clean || { echo "  left: $(ls -A "$tmp/out")"; return 1; }
}

movie=$movies/E.dll  # 192 frames at 24 per second, 800 x 600
[ -f "$movie" ] || { echo "no movie $movie"; echo "swf2gif_test: 0 passed, 1 failed"; exit 1; }
printf 'not a movie' >"$tmp/junk.swf"
head -c 300 "$movie" >"$tmp/cut.swf"
mkdir "$tmp/out"

# A good movie: a GIF of the size and length asked for, one summary line, nothing else left.
check "converts" bash -c "'$tool' '$movie' '$tmp/out/e.gif' --width 160 --quality low >'$tmp/summary' 2>'$tmp/err'"
check "nothing on stderr when not a terminal" test ! -s "$tmp/err"
check "giflib reads it" bash -c "'$gifcheck' '$tmp/out/e.gif' >'$tmp/facts'"
check "its size and length" grep -Eq '^160 x 120, [0-9]+ frames, 800 hundredths$' "$tmp/facts"
frames=$(sed -E 's/.*, ([0-9]+) frames,.*/\1/' "$tmp/facts")
bytes=$(stat -c %s "$tmp/out/e.gif")
check "the summary line" grep -qx "$frames frames, 160 x 120, $bytes bytes, 8.00 s" "$tmp/summary"
check "only the GIF is left" bash -c "[ \"\$(ls -A '$tmp/out')\" = e.gif ]"

# The range, the cut and its note; the options that change the pictures.
check "first to last" bash -c "'$tool' '$movie' '$tmp/out/r.gif' --scale 0.1 --first 11 --last 34 >'$tmp/summary' &&
  '$gifcheck' '$tmp/out/r.gif' | grep -q ', 100 hundredths$' && grep -q ', 1.00 s$' '$tmp/summary'"
check "cut, and said so" bash -c "'$tool' '$movie' '$tmp/out/c.gif' --scale 0.1 --max-seconds 2.5 >'$tmp/summary' &&
  '$gifcheck' '$tmp/out/c.gif' | grep -q ', 250 hundredths$' && grep -q ', 2.50 s, cut at 2.5 s$' '$tmp/summary'"
check "transparent, diffused, best" bash -c "'$tool' '$movie' '$tmp/out/t.gif' --scale 0.1 --transparent \
  --dither diffuse --quality best --last 5 >/dev/null"
check "over a colour" bash -c "'$tool' '$movie' '$tmp/out/b.gif' --scale 0.1 --background '#FFEEDD' --last 5 >/dev/null"
check "--first at the last frame" bash -c "'$tool' '$movie' '$tmp/out/x.gif' --scale 0.1 --first 192 |
  grep -qx '1 frame, 80 x 60, [0-9]* bytes, 0.04 s'"
check "an existing file is replaced" bash -c "'$tool' '$movie' '$tmp/out/e.gif' --scale 0.05 --last 2 >/dev/null &&
  '$gifcheck' '$tmp/out/e.gif' | grep -q '^40 x 30, '"
check "help" bash -c "'$tool' --help | grep -q 'usage: swf2gif IN.swf OUT.gif'"

# Bad usage: exit 2.
check "no files" refuses 2
check "one file" refuses 2 "$movie"
check "three files" refuses 2 "$movie" "$tmp/out/a.gif" "$tmp/out/b.gif"
check "unknown option" refuses 2 "$movie" "$tmp/out/a.gif" --fast
check "option without its value" refuses 2 "$movie" "$tmp/out/a.gif" --width
for bad in "--width 0" "--width -3" "--width 70000" "--width 12x" "--scale 0" "--scale -1" "--scale nan" \
           "--quality fine" "--background 12345" "--background red" "--first 0" "--last x" "--max-seconds 0" \
           "--dither ordered" "--width 100 --scale 2" "--transparent --background 000000" "--first 9 --last 3"; do
  # shellcheck disable=SC2086
  check "refuses $bad" refuses 2 "$movie" "$tmp/out/a.gif" $bad
done

# Failures: exit 1, the existing output untouched.
check "missing input" refuses 1 "$tmp/missing.swf" "$tmp/out/a.gif"
check "a folder as input" refuses 1 "$tmp" "$tmp/out/a.gif"
check "not a movie" refuses 1 "$tmp/junk.swf" "$tmp/out/a.gif"
check "a damaged movie" refuses 1 "$tmp/cut.swf" "$tmp/out/a.gif"
check "--first beyond the end" refuses 1 "$movie" "$tmp/out/a.gif" --first 193
check "too large for the budget" refuses 1 "$movie" "$tmp/out/a.gif" --width 9000
check "an output folder that is not there" refuses 1 "$movie" "$tmp/out/no/such/a.gif" --scale 0.1
if [ "$(id -u)" != 0 ]; then
  mkdir -p "$tmp/locked" && chmod a-w "$tmp/locked"
  check "an output folder it cannot write" bash -c "! '$tool' '$movie' '$tmp/locked/a.gif' --scale 0.1 2>'$tmp/err' &&
    [ \"\$(wc -l <'$tmp/err')\" = 1 ] && [ -z \"\$(ls -A '$tmp/locked')\" ]"
fi
mkdir -p "$tmp/keep" && printf 'old' >"$tmp/keep/a.gif"
check "a failure keeps what was there" bash -c "! '$tool' '$tmp/junk.swf' '$tmp/keep/a.gif' 2>/dev/null &&
  [ \"\$(cat '$tmp/keep/a.gif')\" = old ] && [ \"\$(ls -A '$tmp/keep')\" = a.gif ]"

# Interrupted: no partial file, one line, exit 1.
slow=$movies/E.dll
rm -rf "$tmp/out"; mkdir "$tmp/out"
"$tool" "$slow" "$tmp/out/i.gif" --width 800 --quality best >/dev/null 2>"$tmp/err" &
pid=$!
for _ in $(seq 100); do ls "$tmp/out" | grep -q part && break; sleep 0.02; done
sleep 0.2
kill -INT "$pid"
wait "$pid"
rc=$?
check "Ctrl+C: exit 1" test "$rc" = 1
check "Ctrl+C: one line" bash -c "[ \"\$(wc -l <'$tmp/err')\" = 1 ] && grep -q 'interrupted' '$tmp/err'"
check "Ctrl+C: no file left" clean

echo "swf2gif_test: $passed passed, $failed failed"
[ "$failed" = 0 ]

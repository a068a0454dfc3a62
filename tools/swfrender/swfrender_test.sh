#!/usr/bin/env bash
# swfrender from the outside: a frame to PNG, and clear failures for bad input.
# usage: swfrender_test.sh SWFRENDER
set -u
tool=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {  # name, then the command; the command's status decides
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name"; fi
}

# A 4x3 px movie with a red background and one ShowFrame.
printf '\x46\x57\x53\x0a\x1a\x00\x00\x00\x40\x02\x80\x01\xe0\x00\x18\x01\x00\x43\x02\xff\x00\x00\x40\x00\x00\x00' >"$tmp/red.swf"
printf 'not a movie' >"$tmp/junk.swf"
head -c 20 "$tmp/red.swf" >"$tmp/short.swf"

check "renders a frame" "$tool" "$tmp/red.swf" 1 "$tmp/out.png"
check "writes a PNG" bash -c "head -c 8 '$tmp/out.png' | od -An -tx1 | grep -q '89 50 4e 47'"
check "scale and transparency" "$tool" "$tmp/red.swf" 1 "$tmp/out2.png" --scale 2 --transparent
check "--width sets the picture's width" bash -c "'$tool' '$tmp/red.swf' 1 '$tmp/w.png' --width 8 && [ \"\$(od -An -tx1 -j16 -N8 '$tmp/w.png' | tr -d ' ')\" = 0000000800000006 ]"
check "every frame" bash -c "'$tool' '$tmp/red.swf' all '$tmp/f%04d.png' && [ -f '$tmp/f0001.png' ] && [ ! -e '$tmp/f0002.png' ]"
for bad in "$tmp/f.png" "$tmp/f%s.png" "$tmp/f%d%d.png" "$tmp/f%%d.png" "$tmp/f%10d.png"; do
  check "refuses the frame pattern $(basename "$bad")" bash -c "! '$tool' '$tmp/red.swf' all '$bad' 2>'$tmp/err' && grep -q 'OUT must' '$tmp/err'"
done
check "refuses --width 0" bash -c "! '$tool' '$tmp/red.swf' 1 '$tmp/x.png' --width 0 2>/dev/null"
check "help" bash -c "'$tool' --help | grep -q 'FRAME'"
for q in low medium high best autolow autohigh HIGH; do
  check "quality $q" "$tool" "$tmp/red.swf" 1 "$tmp/q-$q.png" --quality "$q"
done
check "--aliased draws as --quality low" bash -c "'$tool' '$tmp/red.swf' 1 '$tmp/aliased.png' --aliased && cmp -s '$tmp/aliased.png' '$tmp/q-low.png'"
check "refuses an unknown quality" bash -c "! '$tool' '$tmp/red.swf' 1 '$tmp/x.png' --quality fine 2>'$tmp/err' && grep -q 'quality' '$tmp/err'"
for bad in "$tmp/junk.swf" "$tmp/short.swf" "$tmp/missing.swf"; do
  check "refuses $(basename "$bad")" bash -c "! '$tool' '$bad' 1 '$tmp/x.png' 2>'$tmp/err' && grep -q 'swfrender:' '$tmp/err'"
done
check "refuses frame 0" bash -c "! '$tool' '$tmp/red.swf' 0 '$tmp/x.png' 2>/dev/null"
check "refuses a frame past the end" bash -c "! '$tool' '$tmp/red.swf' 2 '$tmp/x.png' 2>/dev/null"
check "refuses an unwritable output" bash -c "! '$tool' '$tmp/red.swf' 1 '$tmp/no/such/dir.png' 2>/dev/null"

echo "swfrender_test: $passed passed, $failed failed"
[ "$failed" = 0 ]

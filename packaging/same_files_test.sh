#!/usr/bin/env bash
# What a package installs is what dist/ holds, byte for byte: the same sources give
# the same modules (no time stamps), so an installed file can be checked against the
# release. Tools laid out in dist/ (swf2gif.exe) stay out of the package.
#   same_files_test.sh PACKAGE.msi DIST_FOLDER
set -uo pipefail
package=$1 dist=$2
passed=0 failed=0
ok() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
if ! command -v msiextract >/dev/null; then
  echo "skip: msiextract (msitools) is missing"; echo "0 passed, 0 failed, 1 skipped"; exit 0
fi
if [ ! -f "$package" ] || [ ! -d "$dist" ]; then
  echo "skip: $package or $dist is missing (make build lays them out)"; echo "0 passed, 0 failed, 1 skipped"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
msiextract -C "$work" "$package" >/dev/null || { fail "msiextract $package"; echo "$passed passed, $failed failed"; exit 1; }
count=0 differ=""
while IFS= read -r -d '' f; do
  name=$(basename "$f")
  count=$((count + 1))
  if [ ! -f "$dist/$name" ]; then differ+=" $name(not in dist)"
  elif ! cmp -s "$f" "$dist/$name"; then differ+=" $name"; fi
done < <(find "$work" -type f -print0)
if [ "$count" -gt 0 ] && [ -z "$differ" ]; then ok "the package's $count files equal dist's"
else fail "the package's files differ from dist's:${differ:- (the package holds no file)}"; fi
if find "$work" -iname 'swf2gif*' | grep -q .; then fail "the package carries swf2gif"
else ok "the package carries no tool"; fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]

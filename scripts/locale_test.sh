#!/usr/bin/env bash
# The scripts' locale check: a missing UTF-8 locale is built privately, any other
# missing one gives way to C.UTF-8, an installed one is left alone.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
passed=0 failed=0
check() {  # what expected-output command...
  local what=$1 expected=$2; shift 2
  local got; got=$("$@" 2>/dev/null)
  if [ "$got" = "$expected" ]; then passed=$((passed + 1)); echo "ok   $what"
  else failed=$((failed + 1)); echo "FAIL $what: got '$got', expected '$expected'"; fi
}
run() {  # env assignments for a fresh shell that sources the check and reports
  env -i PATH="$PATH" "$@" bash -c '. "$0/scripts/locale.sh"; use_existing_locale "$1";
    printf "%s|%s|%s|" "${LC_ALL:-}" "${LANG:-}" "${LOCPATH:+private}"
    env LC_ALL="${LC_ALL:-${LANG:-C}}" locale charmap 2>/dev/null' "$root" "$work"
}
check "an installed locale is left alone" "C.UTF-8|||UTF-8" run LC_ALL=C.UTF-8
if command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/zh_CN ]; then
  check "a missing UTF-8 locale is built privately" "zh_CN.UTF-8||private|UTF-8" run LC_ALL=zh_CN.UTF-8
  check "LANG alone, the same" "|zh_CN.UTF-8|private|UTF-8" run LANG=zh_CN.UTF-8
else
  echo "skip building a locale: localedef or the zh_CN locale sources are missing (package locales)"
fi
check "a missing locale of another character set gives way to C.UTF-8" "C.UTF-8|||UTF-8" run LC_ALL=xx_YY.ISO-8859-1
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]

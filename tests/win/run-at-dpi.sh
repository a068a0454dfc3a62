#!/usr/bin/env bash
# Runs a Wine program with the prefix's scale set to DPI for the run (the user's
# LogPixels, which Wine reads when a program starts), and puts the old value back.
#   tests/win/run-at-dpi.sh DPI WINE_SH PROGRAM.exe ARGS...
set -uo pipefail
dpi=$1 wine=$2
shift 2
key='HKCU\Control Panel\Desktop'
old=$("$wine" reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore() {
  if [ -n "$old" ]; then "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$((old))" /f >/dev/null 2>&1
  else "$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1; fi
}
trap restore EXIT
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || { echo "cannot set the scale"; echo "0 passed, 1 failed"; exit 1; }
"$wine" "$@"

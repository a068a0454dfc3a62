#!/usr/bin/env bash
# Checks that each Windows module imports only DLLs that ship with Windows, for
# 32-bit (PE32) and 64-bit (PE32+) modules alike.
#   scripts/check-imports.sh MODULE.dll...
set -uo pipefail
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|COMCTL32|COMDLG32|UXTHEME|MSVCRT|UCRTBASE|API-MS-WIN-[A-Z0-9-]+|GDIPLUS|WINDOWSCODECS|VERSION|DWMAPI|MSIMG32|SHCORE|PSAPI|WINMM|URLMON|OLEPRO32)\.DLL$'
passed=0; failed=0
for f in "$@"; do
  if [ ! -f "$f" ]; then
    echo "FAIL $f: not built"; failed=$((failed + 1)); continue
  fi
  # The x86-64 objdump reads both formats.
  headers=$(x86_64-w64-mingw32-objdump -p "$f" 2>/dev/null)
  format=$(echo "$headers" | awk '/file format/ {print $NF; exit}')
  case $format in
    pei-i386|pei-x86-64) ;;
    *) echo "FAIL $f: not a Windows module (${format:-unreadable})"; failed=$((failed + 1)); continue ;;
  esac
  imports=$(echo "$headers" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
  bad=$(echo "$imports" | grep -Ev "$allowed" | tr '\n' ' ')
  if [ -n "$bad" ]; then
    echo "FAIL $(basename "$f") ($format) imports DLLs that do not ship with Windows: $bad"; failed=$((failed + 1))
  else
    echo "ok   $(basename "$f") ($format) imports $(echo $imports)"; passed=$((passed + 1))
  fi
done
echo "check-imports: $passed passed, $failed failed"
[ $failed = 0 ]

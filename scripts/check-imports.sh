#!/usr/bin/env bash
# Checks that each Windows module imports only DLLs that ship with Windows.
#   scripts/check-imports.sh MODULE.dll...
set -uo pipefail
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|COMCTL32|COMDLG32|UXTHEME|MSVCRT|UCRTBASE|API-MS-WIN-[A-Z0-9-]+|GDIPLUS|WINDOWSCODECS|VERSION|DWMAPI|MSIMG32|SHCORE|PSAPI|WINMM|URLMON|OLEPRO32)\.DLL$'
passed=0; failed=0
for f in "$@"; do
  if [ ! -f "$f" ]; then
    echo "FAIL $f: not built"; failed=$((failed + 1)); continue
  fi
  imports=$(i686-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
  bad=$(echo "$imports" | grep -Ev "$allowed" | tr '\n' ' ')
  if [ -n "$bad" ]; then
    echo "FAIL $(basename "$f") imports DLLs that do not ship with Windows: $bad"; failed=$((failed + 1))
  else
    echo "ok   $(basename "$f") imports $(echo $imports)"; passed=$((passed + 1))
  fi
done
echo "check-imports: $passed passed, $failed failed"
[ $failed = 0 ]

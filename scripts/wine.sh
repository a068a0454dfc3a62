#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix
# (build/wine-prefix, created once, quiet). Without a display it runs under Xvfb.
#   scripts/wine.sh PROGRAM.exe ARGS...
#   scripts/wine.sh regsvr32 [/u] [/n /i:user] MODULE.dll   (the regsvr32 of the
#                                                             module's bitness)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/locale.sh"
use_existing_locale "$root"
export WINEPREFIX=${TESSALY_WINEPREFIX:-$root/build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# No Mono or Gecko download prompts, no desktop menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

if [ -z "${DISPLAY:-}" ] && [ -z "${TESSALY_NO_XVFB:-}" ]; then
  export TESSALY_NO_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.tessaly-ready" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
    # A prefix that did not come up is made again by the next call.
    if [ -f "$WINEPREFIX/system.reg" ]; then touch "$WINEPREFIX/.tessaly-ready"; fi
  fi
  # Chinese captions need a CJK font under the faces the add-in names.
  if [ ! -f "$WINEPREFIX/.tessaly-fonts" ]; then
    "$root/scripts/wine-fonts.sh" && touch "$WINEPREFIX/.tessaly-fonts"
  fi
) 9>"$WINEPREFIX.lock"

# The machine type of a PE file: 8664 (x86-64), 014c (x86), or nothing.
pe_machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$at" ] && od -An -tx2 -j$((at + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}

if [ "${1:-}" = "regsvr32" ]; then
  shift
  # A 64-bit module needs the 64-bit regsvr32 (system32 of the win64 prefix); a
  # 32-bit one the 32-bit regsvr32 (syswow64). The module is the last argument, as a
  # Windows path (Z:\...) or a Unix one.
  module=${*: -1}
  unix=$module
  case $module in [Zz]:\\*) unix=$(echo "${module:2}" | tr '\\' /) ;; esac
  if [ "$(pe_machine "$unix")" = 8664 ]; then
    exec wine 'C:\windows\system32\regsvr32.exe' "$@"
  fi
  exec wine 'C:\windows\syswow64\regsvr32.exe' "$@"
fi
# TESSALY_WINE_LOCALE (e.g. zh_CN.UTF-8) runs the program alone under that locale,
# and so under its ANSI code page; the prefix itself is never set up under it.
if [ -n "${TESSALY_WINE_LOCALE:-}" ]; then
  if where=$(private_locale "$root" "$TESSALY_WINE_LOCALE"); then export LOCPATH=$where; fi
  exec env LC_ALL="$TESSALY_WINE_LOCALE" wine "$@"
fi
exec wine "$@"

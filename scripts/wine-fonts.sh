#!/usr/bin/env bash
# Sets up the fonts of a Wine prefix for the add-in's Chinese captions: the faces
# the About window names ("宋体" and its English name SimSun, "MS Sans Serif") are
# drawn with WenQuanYi Micro Hei (Debian's fonts-wqy-microhei, installed by
# scripts/setup.sh), which has every GB2312 character. Run once per prefix by
# scripts/wine.sh; running it again changes nothing.
#   WINEPREFIX=... scripts/wine-fonts.sh
set -euo pipefail
face="WenQuanYi Micro Hei"
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
# A Unicode .reg file (UTF-16 with its byte-order mark), so the Chinese name survives.
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"宋体"="$face"
"SimSun"="$face"
"新宋体"="$face"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"MS Sans Serif"="$face"
"MS Sans Serif,0"="$face,0"
REG
} >"$reg"
wine regedit /S "$(winepath -w "$reg" 2>/dev/null || echo "Z:${reg//\//\\}")" >/dev/null 2>&1
wineserver -w

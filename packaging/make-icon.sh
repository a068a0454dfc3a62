#!/usr/bin/env bash
# Makes packaging/Tessaly.ico, the icon of the installed programs' entry, from frame
# 60 of effect 8 (the little bird, H.dll) as our renderer draws it. Run it again only
# to change the icon, and commit the result.
#   packaging/make-icon.sh   (after a build: it needs build/native)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$root/build/native/tools/swfrender/swfrender" "$root/build/native/data/out/H.dll" 60 "$tmp/frame.png" \
  --transparent --scale 2 >/dev/null
# The bird alone: its box, without the grass at its feet, centred in a square.
convert "$tmp/frame.png" -trim +repage -crop 420x375+35+0 +repage -region 95x145+0+230 -alpha transparent \
  +region -trim +repage -background none -gravity center -extent 420x420 -resize 256x256 "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,48,32,24,16 -strip "$root/packaging/Tessaly.ico"
echo "packaging/Tessaly.ico: $(stat -c %s "$root/packaging/Tessaly.ico") bytes"

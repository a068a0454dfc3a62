#!/usr/bin/env bash
# Builds the per-user installer packages of one bitness (run by the build, see
# packaging/CMakeLists.txt):
#   build-package.sh ARCH VERSION OLDER_VERSION TESSALY_DLL WREN_DLL MOVIES_DIR REGROWS_EXE OUT_DIR
# OUT_DIR/Tessaly-VERSION-ARCH.msi is the package; OUT_DIR/older/Tessaly-OLDER-ARCH.msi
# the same files as an older version, which the package's test upgrades from.
# The modules are staged without their debug information, the registry rows read
# from their own per-user self-registration (tools/regrows, under Wine), and the
# package made from both by make_msi.py.
set -euo pipefail
[ $# = 8 ] || { echo "usage: build-package.sh ARCH VERSION OLDER_VERSION TESSALY_DLL WREN_DLL MOVIES_DIR REGROWS_EXE OUT_DIR" >&2; exit 2; }
arch=$1 version=$2 older=$3 tessaly=$4 wren=$5 movies=$6 regrows=$7 out=$8
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
winpath() { echo "Z:$1" | sed 's|/|\\|g'; }

files=$out/files
rm -rf "$files"; mkdir -p "$files" "$out/older"
# SOURCE_DATE_EPOCH: no time written, the same bytes as dist/ (scripts/build.sh).
for m in "$tessaly" "$wren"; do SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$files/$(basename "$m")" "$m"; done
cp "$movies"/* "$files/"

"$root/scripts/wine.sh" "$regrows" "$(winpath "$files/Tessaly.dll")" "$(winpath "$files/wren.dll")" >"$out/rows.txt"

for v in "$version" "$older"; do
  dest=$out/Tessaly-$v-$arch.msi
  [ "$v" = "$version" ] || dest=$out/older/Tessaly-$v-$arch.msi
  python3 "$root/packaging/make_msi.py" --arch "$arch" --version "$v" --files "$files" --rows "$out/rows.txt" \
    --icon "$root/packaging/Tessaly.ico" --work "$out/work-$v" --out "$dest"
  rm -rf "$out/work-$v"
done

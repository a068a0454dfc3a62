#!/usr/bin/env bash
# Renews the golden frames of the movies (tools/moviemaker/tests/goldens/), which
# moviemaker_golden_test checks on every make test. Only for a change that is meant to
# alter what users see: look at the pictures and commit the renewal on its own.
# It builds in the configuration make test uses (scripts/build.sh: the native
# RelWithDebInfo build with AddressSanitizer and UBSan), so the digests agree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
goldens=tools/moviemaker/tests/goldens

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=ON >/dev/null
cmake --build build/native -j "$jobs" --target data_movies moviemaker_goldens moviemaker_golden_test
build/native/tools/moviemaker/moviemaker_goldens build/native/data/out "$goldens"
build/native/tools/moviemaker/moviemaker_golden_test >/dev/null ||
  { echo "goldens: the golden test fails right after renewal"; exit 1; }

if git -C "$root" status --porcelain -- "$goldens" | grep -q .; then
  git -C "$root" status --short -- "$goldens"
  echo "goldens: renewed. Look at the changed pictures in $goldens/ (git diff shows the"
  echo "frames whose digests changed), then commit them as a change of their own that says why."
else
  echo "goldens: unchanged"
fi

#!/usr/bin/env bash
# make run: registers dist/Tessaly.dll (and dist/wren.dll when it is there) for the
# current user in the Wine prefix, runs the add-in in the substitute Excel host
# (build/win32/testhost/tessaly-host.exe) and, with the player there, a movie
# inserted with its movie control into a workbook, saved and opened again
# (build/win32/testhost/container/movie-control-demo.exe), and unregisters
# everything again.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/locale.sh"
use_existing_locale "$root"
build=${TESSALY_DEMO_BUILD:-$root/build/win32}
dist=${TESSALY_DEMO_DIST:-$root/dist}
host=$build/testhost/tessaly-host.exe
recplayer=$build/testhost/recplayer.dll
wine=$root/scripts/wine.sh

winpath() { echo "Z:$1" | sed 's|/|\\|g'; }

[ -f "$dist/Tessaly.dll" ] || { echo "dist/Tessaly.dll is missing: run make build first"; exit 1; }
[ -f "$host" ] || { echo "$host is missing: run make build first"; exit 1; }

modules=("$dist/Tessaly.dll")
[ -f "$dist/wren.dll" ] && modules+=("$dist/wren.dll")

register() {  # module
  local m; m=$(winpath "$1")
  # Per user, as a user installs it. Wine's COM reads classes only from the machine
  # part of the registry, so the classes are registered there as well.
  timeout 120 "$wine" regsvr32 /s /n /i:user "$m" && timeout 120 "$wine" regsvr32 /s "$m"
}
unregister() {
  local m; m=$(winpath "$1")
  timeout 120 "$wine" regsvr32 /u /s /n /i:user "$m"; timeout 120 "$wine" regsvr32 /u /s "$m"
}

# One X server for every Wine call of the demo (the overlay is a window).
. "$root/scripts/xserver.sh"
start_xserver 150 199 || true

cleanup() {
  echo
  for m in "${modules[@]}"; do
    if unregister "$m"; then echo "Unregistered $(basename "$m")"; else echo "Could not unregister $(basename "$m")"; fi
  done
  if [ -n "$xvfb_pid" ]; then
    # Let the prefix's Wine processes end before their display goes away.
    WINEPREFIX=$(wine_prefix) timeout 30 wineserver -w 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

echo "Registering in the Wine prefix $(wine_prefix):"
for m in "${modules[@]}"; do
  if register "$m"; then
    echo "  $(basename "$m"): registered for the current user (regsvr32 /n /i:user) and for the machine (regsvr32)"
  else
    echo "  $(basename "$m"): registration FAILED"; exit 1
  fi
done

timeout 240 "$wine" "$host" "$(winpath "$dist")" "$(winpath "$recplayer")"
rc=$?
# The movie control, as the Flash command embeds it where Flash's control is gone.
if [ "$rc" -eq 0 ] && [ -f "$dist/wren.dll" ]; then
  echo
  timeout 120 "$wine" "$build/testhost/container/movie-control-demo.exe" "$(winpath "$dist")"
  rc=$?
fi
exit $rc

# Sourced by scripts that make many Wine calls: one X server for all of them.
#
# start_xserver FIRST LAST [SIZE]: without a display, starts Xvfb (a screen of SIZE,
# WIDTHxHEIGHT, 1920x1080 when not given) on the first free display number in
# FIRST..LAST, exports DISPLAY, and sets xvfb_pid; with a
# display, leaves it and sets xvfb_pid empty. Either way it exports
# TESSALY_NO_XVFB=1 so that scripts/wine.sh does not start a server of its own; when
# no server could be started, it returns 1 and wine.sh still starts one per call.
# Expects $root, the checkout.
start_xserver() {
  xvfb_pid=""
  if [ -n "${DISPLAY:-}" ]; then export TESSALY_NO_XVFB=1; return 0; fi
  local n
  for n in $(seq "$1" "$2"); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 "${3:-1920x1080}x24" -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=:$n
      break
    fi
  done
  [ -n "$xvfb_pid" ] || { echo "no free X display number in $1..$2" >&2; return 1; }
  for _ in $(seq 50); do
    if [ -e /tmp/.X11-unix/X${DISPLAY#:} ]; then export TESSALY_NO_XVFB=1; return 0; fi
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY did not come up" >&2
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  unset DISPLAY
  return 1
}

# The prefix scripts/wine.sh uses, for wineserver calls of one's own.
wine_prefix() { echo "${TESSALY_WINEPREFIX:-$root/build/wine-prefix}"; }

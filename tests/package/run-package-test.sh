#!/usr/bin/env bash
# Runs the installer package's test in a Wine prefix of its own (made on first use,
# then kept; the test removes what it installed), apart from the prefix the other
# Wine tests share, so that it may run beside them.
#   run-package-test.sh PREFIX PACKAGE_TEST.exe
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export TESSALY_WINEPREFIX=$1
"$root/scripts/wine.sh" "$2"
rc=$?
# The prefix's own Wine processes end before the run's X server goes away.
WINEPREFIX=$1 timeout 60 wineserver -w 2>/dev/null
exit $rc

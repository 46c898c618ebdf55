#!/usr/bin/env bash
# Runs the Windows desktop tests under Wine on a virtual display: Wine makes no top-level window
# (the control window, the tray's) without one.
# Usage: wine_desktop_tests.sh <tests.exe> <qelvo-mixer.exe> <fake_edge.exe> [test arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
program=$1
desktop=$2
fake_edge=$3
shift 3
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (package xvfb): skipped"
  exit 77
fi
windows_path() { echo "Z:${1//\//\\}"; }
export QELVO_TEST_DESKTOP_EXE QELVO_TEST_FAKE_EDGE_EXE
QELVO_TEST_DESKTOP_EXE=$(windows_path "$desktop")
QELVO_TEST_FAKE_EDGE_EXE=$(windows_path "$fake_edge")
# A prefix of their own: a prefix's first program fixes the display its windows go to, and the
# other Windows tests, run beside these, have none.
export WINEPREFIX=${QELVO_DESKTOP_WINEPREFIX:-$(dirname "$program")/../wine-prefix-desktop}
exec xvfb-run -a "$root/scripts/wine-run.sh" "$program" "$@"

#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the project's own prefix (set up on first
# use), Wine's start-up noise off. The test tree names it as its emulator, so ctest and the
# Makefile run every .exe through here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download dialog: the programs need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
export WINELOADER=${WINELOADER:-$wine}

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Two tests starting at once on a fresh tree set the prefix up once.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "wine-run: setting up the Wine prefix $WINEPREFIX" >&2
    "$wine" wineboot --init >/dev/null 2>&1
    wineserver=/usr/lib/wine/wineserver64
    [[ -x $wineserver ]] || wineserver=$(command -v wineserver)
    "$wineserver" --wait
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"

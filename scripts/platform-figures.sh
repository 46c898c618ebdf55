#!/usr/bin/env bash
# The Windows service under Wine beside the Linux one, in one run on this machine: cold start to
# the first good /api/health and sync -> state (one simulated Vantrel 32 serves both), then one
# PIN hash (PBKDF2-HMAC-SHA256, 600 000 iterations) with each system's library.
#   scripts/platform-figures.sh [runs]     QELVO_LINUX_BIN, QELVO_WINDOWS_BIN: the two bin/ folders
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_bin=${QELVO_LINUX_BIN:-$root/build/bin}
windows_bin=${QELVO_WINDOWS_BIN:-$root/build-windows/bin}
runs=${1:-5}
wine=("$root/scripts/wine-run.sh")
work=$(mktemp -d)
sim_host=127.0.91.1

"$linux_bin/qelvo-console-sim" --model vantrel32 --host "$sim_host" --log-level warn &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
until (exec 3<>"/dev/tcp/$sim_host/8088") 2>/dev/null; do sleep 0.05; done

export QELVO_MIXER_HOST=$sim_host QELVO_MIXER_DISCOVERY=configured
unset KESTO_PIN
mkdir -p "$work/linux" "$work/windows"
z() { echo "Z:${1//\//\\}"; }

echo "== Linux: $linux_bin/qelvo-mixer-server"
QELVO_MIXER_PORT=8791 QELVO_MIXER_DATA_DIR="$work/linux" QELVO_MIXER_RESOURCE_DIR="$root/resources" \
  "$linux_bin/qelvo-service-figures" --port 8791 --runs "$runs" -- "$linux_bin/qelvo-mixer-server"

echo "== Windows under Wine: $windows_bin/qelvo-mixer-server.exe"
"${wine[@]}" cmd /c exit  # the prefix exists and wineserver runs, as on a machine already in use
QELVO_MIXER_PORT=8792 QELVO_MIXER_DATA_DIR="$(z "$work/windows")" QELVO_MIXER_RESOURCE_DIR="$(z "$root/resources")" \
  "$linux_bin/qelvo-service-figures" --port 8792 --runs "$runs" -- "${wine[@]}" "$windows_bin/qelvo-mixer-server.exe"

echo "== PBKDF2, OpenSSL (Linux)"
"$linux_bin/qelvo-pbkdf2-figure" "$runs"
echo "== PBKDF2, BCrypt (Windows under Wine)"
"${wine[@]}" "$windows_bin/qelvo-pbkdf2-figure.exe" "$runs"

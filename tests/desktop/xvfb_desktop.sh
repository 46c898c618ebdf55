#!/usr/bin/env bash
# The desktop program on a virtual X display against the console simulator: the window shows the
# front-end, a close request hides it while the service keeps serving, SIGTERM quits through the
# quit path; then the headless self-test with a right and a wrong version, and a bad port.
# Usage: xvfb_desktop.sh <qelvo-mixer> <x11_probe> <qelvo-console-sim> <resource dir>
set -uo pipefail
app=$1 probe=$2 sim=$3 resources=$4

if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb, installed by scripts/bootstrap.sh)"
  exit 77
fi

source "$(dirname "$0")/../support/script_support.sh"
logs=("$work/logs/qelvo-mixer.log")
health() { curl -s --noproxy '*' --max-time 2 "http://127.0.0.1:$port/api/health"; }
windows() { "$probe" windows "Qelvo Mixer"; }

# A display of our own; -displayfd picks a free display number.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number || fail "Xvfb did not start"
export DISPLAY=":$display_number"

sim_host=127.0.87.25
"$sim" --host "$sim_host" --port 8088 --log-level warn &
pids+=($!)

port=$(free_port)
mkdir -p "$work/data" "$work/logs" "$work/runtime"
chmod 700 "$work/runtime"
export QELVO_MIXER_HOST=$sim_host QELVO_MIXER_PORT=$port QELVO_MIXER_DISCOVERY=configured \
       QELVO_MIXER_DATA_DIR="$work/data" QELVO_MIXER_LOG_DIR="$work/logs" QELVO_MIXER_RESOURCE_DIR="$resources" \
       XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1 \
       WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
       LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_gui.supp:print_suppressions=0"
unset QELVO_MIXER_LOG_PATH QELVO_MIXER_HEADLESS_TEST QELVO_MIXER_EXPECTED_VERSION

"$app" >"$work/app.out" 2>&1 &
app_pid=$!
pids+=($app_pid)

wait_for 120 bash -c "[[ -n \"\$('$probe' windows 'Qelvo Mixer')\" ]]" || fail "no window titled Qelvo Mixer"
window=$(windows | head -n1)
health | grep -q '"service":"qelvo-mixer"' || fail "the service does not answer /api/health"
expected_version=$(health | sed -n 's/.*"version":"\([^"]*\)".*/\1/p')
[[ -n $expected_version ]] || fail "no version in /api/health"
log="$work/logs/qelvo-mixer.log"

# The page needs a moment to paint; a blank window has one or two colours.
colours=0
for _ in $(seq 60); do
  colours=$("$probe" snapshot "$window" "$work/window.ppm") || fail "no snapshot"
  [[ $colours -ge 16 ]] && break
  sleep 1
done
[[ $colours -ge 16 ]] || fail "the window shows nothing ($colours colours)"
echo "window $window shows $colours colours"

# It is the front-end that shows, not an error page: the page's background and header bar colours
# cover much of the window.
page_pixels() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
header_end = 0
for _ in range(3):  # "P6", "width height", "255"
    header_end = data.index(b"\n", header_end) + 1
pixels = data[header_end:]
colours = {bytes.fromhex("121519"): 0, bytes.fromhex("1a1e23"): 0}
for i in range(0, len(pixels) - 2, 3):
    pixel = pixels[i:i + 3]
    if pixel in colours:
        colours[pixel] += 1
print(min(colours.values()))
PY
}
shown=0
for _ in $(seq 30); do
  "$probe" snapshot "$window" "$work/window.ppm" >/dev/null || fail "no snapshot"
  shown=$(page_pixels "$work/window.ppm")
  [[ $shown -ge 2000 ]] && break
  sleep 1
done
[[ $shown -ge 2000 ]] || fail "the window does not show the front-end ($shown pixels of its colours)"
echo "the front-end shows"

# A close request: the tray notice appears (a second window of that title); dismissing it leaves
# the main window hidden and the service running.
"$probe" close "$window"
wait_for 30 bash -c "'$probe' windows 'Qelvo Mixer' | grep -qv '^$window\$'" || fail "no tray notice"
notice=$(windows | grep -v "^$window\$" | head -n1)
"$probe" close "$notice"
wait_for 30 bash -c "[[ -z \"\$('$probe' windows 'Qelvo Mixer')\" ]]" || fail "the window is still shown"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended on a close request"
health | grep -q '"ok":true' || fail "the service stopped with the window"
grep -q '"tray_notice_shown": true' "$work/data/window.json" || fail "window.json: $(cat "$work/data/window.json")"
grep -q 'ERROR qelvo_mixer.desktop: Qelvo Mixer: O Qelvo Mixer continuará ativo na bandeja do sistema.' "$log" ||
  fail "the tray notice is not in the log"

# Quitting: SIGTERM takes the "Encerrar" path.
kill -TERM "$app_pid"
wait_for 15 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end after SIGTERM"
wait "$app_pid"
status=$?
[[ $status -eq 0 ]] || fail "exit status $status"
grep -q 'INFO qelvo_mixer.desktop: Qelvo Mixer encerrado$' "$log" || fail "no end line in the log"
echo "window, close request and quit: ok"

# The headless self-test, without a display.
unset DISPLAY
QELVO_MIXER_HEADLESS_TEST=1 QELVO_MIXER_EXPECTED_VERSION="$expected_version" "$app" >"$work/self.out" 2>&1 ||
  fail "self-test with the right version: $(cat "$work/self.out")"
grep -q 'Teste headless concluído' "$log" || fail "no self-test line"
QELVO_MIXER_HEADLESS_TEST=1 QELVO_MIXER_EXPECTED_VERSION=9.9.9 "$app" >"$work/self.out" 2>&1 &&
  fail "self-test passed with a wrong version"
grep -q "Versão incorreta no executável: esperado 9.9.9, encontrado $expected_version" "$work/self.out" ||
  fail "self-test message: $(cat "$work/self.out")"
echo "self-test: ok"

# A port that is not a whole number ends the program before the log is opened.
rm -rf "$work/logs"
QELVO_MIXER_PORT=80a "$app" >"$work/port.out" 2>&1
status=$?
[[ $status -ne 0 ]] || fail "a bad port was accepted"
grep -q 'QELVO_MIXER_PORT' "$work/port.out" || fail "bad port message: $(cat "$work/port.out")"
[[ ! -e "$work/logs/qelvo-mixer.log" ]] || fail "the log was opened before the port check"
echo "bad port: ok"

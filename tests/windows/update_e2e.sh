#!/usr/bin/env bash
# An update played whole under Wine, in a Wine prefix of its own on a virtual display (Wine makes
# no window, not even a hidden one, without a display):
#  1. the older installer installs silently (/SILENT, no administrator rights);
#  2. the installed service starts with a loopback release service (release_server.py --publish)
#     and the test authority as its settings;
#  3. the release service publishes the newer installer with its size and SHA-256;
#  4. GET /api/update/status?force=true finds it, POST /api/update/install downloads, checks and
#     starts it with the updater's switches;
#  5. the installer asks the running service to quit, replaces the files, starts the service
#     again: /api/health (or the desktop program's self-test, when installed) reports the newer
#     version, and the list of programs too;
#  6. the uninstaller asks the new service to quit, removes the program and keeps the data folder.
#   update_e2e.sh <installer> <its version> <newer installer> <newer version>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
old_installer=$1 old_version=$2 new_installer=$3 new_version=$4

for installer in "$old_installer" "$new_installer"; do
  if [[ ! -f $installer ]]; then
    echo "SKIPPED: $installer is missing (make test-windows-update builds both installers)"
    exit 77
  fi
done
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi

work=$(mktemp -d)
pids=()
export WINEPREFIX=$work/prefix
cleanup() {
  # Only this test's own prefix: whatever still runs in it was started here.
  timeout 20 "$wineserver" -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*.out "$installed"/resources/logs/*.log; do
    [[ -f $log ]] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
wine() { "$root/scripts/wine-run.sh" "$@"; }
source "$here/test_authority.sh"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  for _ in $(seq $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
api() { curl -s --noproxy '*' --max-time 60 "$@"; }
json_field() { python3 -c 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1]))' "$1"; }
health_version_is() { [[ $(api --max-time 2 "http://127.0.0.1:$port/api/health" | json_field version 2>/dev/null) == "$1" ]]; }
registered_version() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QelvoMixer' /v DisplayVersion 2>/dev/null |
    awk '/DisplayVersion/ { print $3 }' | tr -d '\r'
}

# A display of our own; -displayfd picks a free display number.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number || fail "Xvfb did not start"
export DISPLAY=":$display_number"

# 1. The older installer, as a user would run it silently; the prefix is made on first use.
wine "$(windows_path "$old_installer")" /SILENT >"$work/install.out" 2>&1 || fail "the first install failed"
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
[[ -d $user_dir ]] || user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
installed="$user_dir/AppData/Local/Programs/Qelvo Mixer"
for file in qelvo-mixer-server.exe qelvo-console-sim.exe Uninstall.exe resources/ca-bundle.pem \
            resources/static/index.html resources/config.json resources/musicians.json; do
  [[ -f $installed/$file ]] || fail "not installed: $file"
done
[[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Qelvo Mixer.lnk" ]] || fail "no Start-menu entry"
[[ $(registered_version) == "$old_version" ]] || fail "programs list: '$(registered_version)', expected $old_version"

# 2. The release service, trusted through the test authority alone.
issue test "$work"
mkdir -p "$work/published"
coproc servers { exec python3 "$here/release_server.py" --publish "$work/published" \
                   "$work/test-server.pem" "$work/test-server.key"; }
pids+=("$servers_PID")
read -r word release_port <&"${servers[0]}"
[[ $word == ports ]] || fail "the release service did not start"
port=$(free_port)
# Inherited by the installer the service starts, and so by the service it starts again.
export QELVO_MIXER_PORT=$port QELVO_MIXER_HOST=127.0.0.250 QELVO_MIXER_DISCOVERY=configured \
       QELVO_MIXER_UPDATE_URL=https://localhost:$release_port \
       QELVO_MIXER_CA_BUNDLE=$(windows_path "$work/test-ca.pem")
program=$(windows_path "$installed/qelvo-mixer-server.exe")
wine "$program" >"$work/service.out" 2>&1 &
service=$!
pids+=("$service")
wait_for 60 health_version_is "$old_version" || fail "the installed service did not answer with $old_version"

# A silent install without /CLOSEAPPLICATIONS leaves a running program alone (status 5).
wine "$(windows_path "$new_installer")" /SILENT >"$work/refused.out" 2>&1
status=$?
[[ $status == 5 ]] || fail "an install over a running program without /CLOSEAPPLICATIONS ended with $status"
health_version_is "$old_version" || fail "the service stopped for an install that was refused"

# 3. The newer installer, published.
name=$(basename "$new_installer")
cp "$new_installer" "$work/published/$name"
python3 - "$work/published" "$name" "$new_version" "$release_port" <<'EOF'
import hashlib, json, os, sys
folder, name, version, port = sys.argv[1:]
data = open(os.path.join(folder, name), "rb").read()
release = {"version": version, "title": "Qelvo Mixer " + version, "release_notes": "Teste", "is_mandatory": False,
           "published_at": "2026-01-01T00:00:00+00:00",
           "file": {"download_url": f"https://localhost:{port}/files/{name}", "name": name,
                    "size_bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}}
json.dump(release, open(os.path.join(folder, "release.json"), "w"))
EOF

# 4. Found, downloaded, checked and started by the service.
status=$(api "http://127.0.0.1:$port/api/update/status?force=true")
[[ $(json_field update_available <<<"$status") == True ]] || fail "no update found: $status"
[[ $(json_field latest_version <<<"$status") == "$new_version" ]] || fail "latest version: $status"
answer=$(api -X POST "http://127.0.0.1:$port/api/update/install")
[[ $(json_field ok <<<"$answer") == True ]] || fail "install refused: $answer"
[[ $(json_field message <<<"$answer") == "Atualização verificada. O instalador foi iniciado." ]] || fail "install: $answer"
# %TEMP% is C:\users\<user>\Temp under Wine 8, AppData\Local\Temp on Windows.
[[ -n $(find "$user_dir" -path "*/Qelvo Mixer/updates/Qelvo-Mixer-Setup-$new_version.exe") ]] ||
  fail "the verified installer is not in the download folder"

# 5. The old service was asked to quit and ended on its own; the new one answers.
wait_for 60 eval '! kill -0 $service 2>/dev/null' || fail "the old service did not quit"
wait "$service" || fail "the old service ended with status $?"
grep -q "Encerrando Qelvo Mixer" "$installed/resources/logs/qelvo-mixer.log" || fail "the old service did not stop cleanly"
wait_for 120 health_version_is "$new_version" || fail "the service was not started again with $new_version"
[[ $(registered_version) == "$new_version" ]] || fail "programs list: '$(registered_version)', expected $new_version"
if [[ -f $installed/qelvo-mixer.exe ]]; then
  # A mutex of its own: a running desktop program would otherwise take this start for a second one.
  QELVO_MIXER_HEADLESS_TEST=1 QELVO_MIXER_EXPECTED_VERSION=$new_version QELVO_MIXER_PORT=$(free_port) \
    QELVO_MIXER_MUTEX_NAME='Local\QelvoMixerUpdateSelfTest' QELVO_MIXER_DATA_DIR="$(windows_path "$work/selftest")" \
    wine "$(windows_path "$installed/qelvo-mixer.exe")" >"$work/selftest.out" 2>&1 ||
    fail "the installed desktop program's self-test failed"
fi

# 6. Uninstalled: the running service quits first, the data folder stays.
data="$user_dir/AppData/Roaming/Qelvo Mixer"
mkdir -p "$data" && echo '{"schema_version": 1}' >"$data/window.json"
wine "$(windows_path "$installed/Uninstall.exe")" /S >"$work/uninstall.out" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself, so that it can remove its own file: wait for it.
wait_for 60 eval '[[ ! -e "$installed" ]]' || fail "the program folder is still there"
[[ -f $data/window.json ]] || fail "the data folder was removed"
[[ -z $(registered_version) ]] || fail "still in the programs list"
health_version_is "$new_version" && fail "the service still runs after the uninstall"
echo "update from $old_version to $new_version: ok"

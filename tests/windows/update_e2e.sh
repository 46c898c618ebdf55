#!/usr/bin/env bash
# An update played whole under Wine, in a Wine prefix of its own on a virtual display (Wine makes
# no window, not even a hidden one, without a display). A loopback release service
# (release_server.py --publish), trusted through a test authority alone, publishes the newer
# installer with its size and SHA-256. Then once with the service running on its own, and once
# more with the desktop program when the installers hold one:
#  1. the older installer installs silently (/SILENT, no administrator rights), closing what runs;
#  2. the installed program starts, with the release service's address and the test authority as
#     its settings; a silent install without /CLOSEAPPLICATIONS leaves it alone;
#  3. GET /api/update/status?force=true finds the newer release, POST /api/update/install
#     downloads, checks and starts it with the updater's switches;
#  4. the installer asks the running program to quit (it ends on its own, as "Encerrar" ends it),
#     replaces the files and starts it again: /api/health and the list of programs report the
#     newer version.
# Last, the desktop program's self-test (when installed) checks the installed version, and the
# uninstaller closes the running program, removes it and keeps the data folder.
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
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
installed="$user_dir/AppData/Local/Programs/Qelvo Mixer"
data="$user_dir/AppData/Roaming/Qelvo Mixer"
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
  for log in "$work"/*.out "$installed"/resources/logs/*.log "$data"/logs/*.log; do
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
health_version_is() {
  [[ $(api --max-time 2 "http://127.0.0.1:$port/api/health" | json_field version 2>/dev/null) == "$1" ]]
}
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

# The release service, and the newer installer published on it.
issue test "$work"
mkdir -p "$work/published"
coproc servers { exec python3 "$here/release_server.py" --publish "$work/published" \
                   "$work/test-server.pem" "$work/test-server.key"; }
pids+=("$servers_PID")
read -r word release_port <&"${servers[0]}"
[[ $word == ports ]] || fail "the release service did not start"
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
port=$(free_port)
# Inherited by the installer the program starts, and so by the program it starts again.
export QELVO_MIXER_PORT=$port QELVO_MIXER_HOST=127.0.0.250 QELVO_MIXER_DISCOVERY=configured \
       QELVO_MIXER_UPDATE_URL=https://localhost:$release_port \
       QELVO_MIXER_CA_BUNDLE=$(windows_path "$work/test-ca.pem")

# 1. The older installer, as a user would run it silently; the prefix is made on first use.
install_older() {
  wine "$(windows_path "$old_installer")" /SILENT /CLOSEAPPLICATIONS >"$work/install.out" 2>&1 ||
    fail "the install of $old_version failed"
  for file in qelvo-mixer-server.exe qelvo-console-sim.exe Uninstall.exe resources/ca-bundle.pem \
              resources/static/index.html resources/config.json resources/musicians.json; do
    [[ -f $installed/$file ]] || fail "not installed: $file"
  done
  [[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Qelvo Mixer.lnk" ]] ||
    fail "no Start-menu entry"
  [[ $(registered_version) == "$old_version" ]] || fail "programs list: '$(registered_version)', expected $old_version"
  health_version_is "$new_version" && fail "a program closed without /RESTARTAPPLICATIONS was started again"
  return 0
}

# update_from <program> <its log> <the line it logs as it starts> <the line it logs as it ends>:
# steps 2 to 4.
update_from() {
  local program=$1 log=$2 first_line=$3 last_line=$4
  echo "updating with $program running"
  local starts
  starts=$(grep -c "$first_line" "$log" 2>/dev/null)
  wine "$(windows_path "$installed/$program")" >"$work/$program.out" 2>&1 &
  local running=$!
  pids+=("$running")
  wait_for 60 health_version_is "$old_version" || fail "the installed $program did not answer with $old_version"

  # A silent install without /CLOSEAPPLICATIONS leaves a running program alone (status 5).
  wine "$(windows_path "$new_installer")" /SILENT >"$work/refused.out" 2>&1
  local status=$?
  [[ $status == 5 ]] || fail "an install over a running program without /CLOSEAPPLICATIONS ended with $status"
  health_version_is "$old_version" || fail "$program stopped for an install that was refused"

  local answer
  answer=$(api "http://127.0.0.1:$port/api/update/status?force=true")
  [[ $(json_field update_available <<<"$answer") == True ]] || fail "no update found: $answer"
  [[ $(json_field latest_version <<<"$answer") == "$new_version" ]] || fail "latest version: $answer"
  answer=$(api -X POST "http://127.0.0.1:$port/api/update/install")
  [[ $(json_field ok <<<"$answer") == True ]] || fail "install refused: $answer"
  [[ $(json_field message <<<"$answer") == "Atualização verificada. O instalador foi iniciado." ]] ||
    fail "install: $answer"
  # %TEMP% is C:\users\<user>\Temp under Wine 8, AppData\Local\Temp on Windows.
  [[ -n $(find "$user_dir" -path "*/Qelvo Mixer/updates/Qelvo-Mixer-Setup-$new_version.exe") ]] ||
    fail "the verified installer is not in the download folder"

  wait_for 60 eval '! kill -0 $running 2>/dev/null' || fail "the old $program did not quit"
  wait "$running" || fail "the old $program ended with status $?"
  grep -q "$last_line" "$log" || fail "the old $program did not stop through its own quitting"
  wait_for 120 health_version_is "$new_version" || fail "$program was not started again with $new_version"
  (( $(grep -c "$first_line" "$log") == ${starts:-0} + 2 )) || fail "not $program itself was started again"
  [[ $(registered_version) == "$new_version" ]] || fail "programs list: '$(registered_version)', expected $new_version"
}

install_older
update_from qelvo-mixer-server.exe "$installed/resources/logs/qelvo-mixer.log" "ouvindo em" "Encerrando Qelvo Mixer"
if [[ -f $installed/qelvo-mixer.exe ]]; then
  install_older
  # No browser under Wine: the window the desktop program opens (Wine has no Edge) goes nowhere.
  wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d true /f >/dev/null 2>&1
  update_from qelvo-mixer.exe "$data/logs/qelvo-mixer.log" "Iniciando Qelvo Mixer" "Qelvo Mixer encerrado"
  # A mutex of its own: the running desktop program would otherwise take this start for a second one.
  QELVO_MIXER_HEADLESS_TEST=1 QELVO_MIXER_EXPECTED_VERSION=$new_version QELVO_MIXER_PORT=$(free_port) \
    QELVO_MIXER_MUTEX_NAME='Local\QelvoMixerUpdateSelfTest' QELVO_MIXER_DATA_DIR="$(windows_path "$work/selftest")" \
    wine "$(windows_path "$installed/qelvo-mixer.exe")" >"$work/selftest.out" 2>&1 ||
    fail "the installed desktop program's self-test failed"
  echo "the installed desktop program's self-test reports $new_version"
fi

# Uninstalled: the running program quits first, the data folder stays.
mkdir -p "$data" && echo '{"schema_version": 1}' >"$data/kept.json"
wine "$(windows_path "$installed/Uninstall.exe")" /S >"$work/uninstall.out" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs from a copy of itself, so that it can remove its own file: wait for it.
wait_for 60 eval '[[ ! -e "$installed" ]]' || fail "the program folder is still there"
[[ -f $data/kept.json ]] || fail "the data folder was removed"
[[ -z $(registered_version) ]] || fail "still in the programs list"
health_version_is "$new_version" && fail "the program still runs after the uninstall"
echo "update from $old_version to $new_version: ok"

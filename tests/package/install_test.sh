#!/usr/bin/env bash
# The Debian package installed into a throwaway root, never the machine's own /usr: dpkg --root
# with an admin directory of its own that starts as a copy of this machine's package list, so
# the package's computed Depends are checked against what is really installed here. Maintainer
# scripts run outside a chroot (--force-script-chrootless) with DPKG_ROOT set, which they honour.
# Then the installed service runs as its systemd unit would (its Environment= lines, without any
# resource variable) against the installed simulator, answers /api/health and serves the
# front-end; the installed desktop program passes its headless self-test with a home of its
# own; and the package is removed and purged, leaving nothing behind.
# Usage: install_test.sh --deb <package.deb>   or   install_test.sh --tree <build dir> (packs it first)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

for tool in dpkg dpkg-deb dpkg-query curl python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing"; exit 77; }
done

source "$here/../support/script_support.sh"
root=$work/root
logs=("$root/var/log/qelvo-mixer/qelvo-mixer.log")

case ${1:-} in
  --deb) deb=$2 ;;
  --tree)
    # gzip rather than the release's xz: this package only lives for the test.
    cpack --config "$2/CPackConfig.cmake" -B "$work/cpack" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
      >"$work/cpack.out" 2>&1 || fail "cpack"
    deb=$(ls "$work"/cpack/*.deb 2>/dev/null | head -n1)
    [[ -n $deb ]] || fail "cpack made no .deb" ;;
  *) echo "usage: $0 --deb <package.deb> | --tree <build dir>" >&2; exit 2 ;;
esac

# What the package holds and needs.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
for path in usr/bin/qelvo-mixer-server usr/bin/qelvo-console-sim \
            usr/share/qelvo-mixer/static/index.html usr/share/qelvo-mixer/ca-bundle.pem \
            usr/share/qelvo-mixer/config.json usr/share/qelvo-mixer/musicians.json \
            usr/lib/systemd/system/qelvo-mixer.service usr/lib/systemd/user/qelvo-mixer.service \
            usr/share/doc/qelvo-mixer/copyright usr/share/doc/qelvo-mixer/changelog.gz \
            usr/share/man/man1/qelvo-mixer-server.1.gz; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
grep -q '^usr/share/qelvo-mixer/\(logs\|backups\)/' "$work/contents" && fail "run-time files in the package"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libssl3 libcurl4 libspdlog; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
version=$(dpkg-deb -f "$deb" Version)
echo "package $(basename "$deb"), version $version"

# A root of our own; the machine's package list must come out of this unchanged.
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
: >"$admin/available"
host_status=$(md5sum </var/lib/dpkg/status)
as_root=()
[[ $(id -u) -ne 0 ]] && command -v fakeroot >/dev/null && as_root=(fakeroot)
in_root() {
  "${as_root[@]}" dpkg --root="$root" --admindir="$admin" --log="$work/dpkg.log" \
    --force-script-chrootless --force-not-root --force-unsafe-io "$@"
}
in_root --install "$deb" >"$work/install.out" 2>&1 || fail "dpkg --install"
[[ $(dpkg-query --admindir="$admin" -W -f='${Status}' qelvo-mixer) == "install ok installed" ]] ||
  fail "not installed: $(dpkg-query --admindir="$admin" -W -f='${Status}' qelvo-mixer)"
[[ -x $root/usr/bin/qelvo-mixer-server ]] || fail "no installed service program"
echo "installed into $root"

# Linux command-line manners.
server=$root/usr/bin/qelvo-mixer-server
"$server" --version >"$work/version.out" 2>&1 || fail "--version"
app_version=$(awk '$1 == "qelvo-mixer-server" {print $2}' "$work/version.out")
[[ -n $app_version && ${app_version//-/\~} == "$version" ]] || fail "--version says $(cat "$work/version.out")"
"$server" --help >"$work/help.out" 2>&1 || fail "--help"
grep -q '^Uso: qelvo-mixer-server' "$work/help.out" && grep -q QELVO_MIXER_DATA_DIR "$work/help.out" ||
  fail "--help text"
"$server" --bogus >"$work/bogus.out" 2>&1
[[ $? -eq 2 ]] && grep -q 'opção desconhecida: --bogus' "$work/bogus.out" || fail "an unknown option"

# The service as its system unit runs it: the unit's ExecStart and Environment, with the
# state and log directories that systemd would make (%S = /var/lib, %L = /var/log) in the root.
unit=$root/usr/lib/systemd/system/qelvo-mixer.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == /usr/bin/qelvo-mixer-server ]] || fail "ExecStart=$exec_start"
read -r -a unit_env <<<"$(sed -n 's/^Environment=//p' "$unit" | sed "s|%S|$root/var/lib|g; s|%L|$root/var/log|g")"
[[ " ${unit_env[*]} " == *" QELVO_MIXER_DATA_DIR=$root/var/lib/qelvo-mixer "* ]] ||
  fail "the unit does not put the data in /var/lib/qelvo-mixer: ${unit_env[*]}"
# Both units as systemd reads them, with ExecStart pointed into the root (verify wants the program
# to exist); a warning (an unknown key, say) fails the test as well.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units/system" "$work/units/user" "$work/runtime"
  chmod 700 "$work/runtime"
  for scope in system user; do
    sed "s|^ExecStart=|ExecStart=$root|" "$root/usr/lib/systemd/$scope/qelvo-mixer.service" \
      >"$work/units/$scope/qelvo-mixer.service"
    XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --man=no $([[ $scope == user ]] && echo --user) \
      "$work/units/$scope/qelvo-mixer.service" >"$work/verify.out" 2>&1 && [[ ! -s $work/verify.out ]] ||
      fail "systemd-analyze verify of the $scope unit: $(cat "$work/verify.out")"
  done
fi

sim_host=127.0.93.$((RANDOM % 200 + 20))
"$root/usr/bin/qelvo-console-sim" --host "$sim_host" --port 8088 --log-level warn >"$work/sim.out" 2>&1 &
pids+=($!)
port=$(free_port)
find "$root/usr" -type f | sort >"$work/usr-before"
env -u QELVO_MIXER_RESOURCE_DIR -u QELVO_MIXER_LOG_PATH -u QELVO_MIXER_DESKTOP "${unit_env[@]}" \
  QELVO_MIXER_HOST="$sim_host" QELVO_MIXER_PORT="$port" QELVO_MIXER_DISCOVERY=configured \
  "$root$exec_start" >"$work/server.out" 2>&1 &
server_pid=$!
pids+=($server_pid)
url=http://127.0.0.1:$port
health() { curl -s --noproxy '*' --max-time 2 "$url/api/health"; }
wait_for 60 bash -c "curl -s --noproxy '*' --max-time 2 '$url/api/health' | grep -q '\"ok\":true'" ||
  fail "no /api/health from the installed service"
health | grep -q '"service":"qelvo-mixer"' || fail "health: $(health)"
health | grep -q "\"version\":\"$app_version\"" || fail "health version: $(health)"
curl -s --noproxy '*' --max-time 5 "$url/" >"$work/index.html" || fail "GET /"
cmp -s "$work/index.html" "$root/usr/share/qelvo-mixer/static/index.html" || fail "GET / is not the installed index.html"
asset=$(cd "$root/usr/share/qelvo-mixer/static" && find assets -type f -name '*.js' | head -n1)
[[ -n $asset ]] || fail "no front-end assets installed"
[[ $(curl -s --noproxy '*' -o /dev/null -w '%{http_code}' "$url/$asset") == 200 ]] || fail "GET /$asset"
[[ -f $root/var/log/qelvo-mixer/qelvo-mixer.log ]] || fail "no log in /var/log/qelvo-mixer"
grep -q 'ouvindo em' "$work/server.out" || fail "the log does not reach stderr (the journal)"
kill -TERM "$server_pid"
wait "$server_pid"
status=$?
[[ $status -eq 0 ]] || fail "the service ended with status $status after SIGTERM"
find "$root/usr" -type f | sort >"$work/usr-after"
cmp -s "$work/usr-before" "$work/usr-after" || fail "the service wrote under /usr: $(comm -13 "$work/usr-before" "$work/usr-after")"
echo "service: health, front-end and data directory ok"

# The desktop program's headless self-test, with the default per-user data of a fresh home.
if [[ -x $root/usr/bin/qelvo-mixer ]]; then
  grep -qx usr/share/applications/qelvo-mixer.desktop "$work/contents" || fail "no menu entry"
  "$root/usr/bin/qelvo-mixer" --version | grep -qx "qelvo-mixer $app_version" || fail "qelvo-mixer --version"
  home=$work/home
  mkdir -p "$home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u QELVO_MIXER_DATA_DIR -u QELVO_MIXER_LOG_DIR \
      -u QELVO_MIXER_LOG_PATH -u QELVO_MIXER_RESOURCE_DIR -u QELVO_MIXER_DESKTOP \
      HOME="$home" QELVO_MIXER_HOST="$sim_host" QELVO_MIXER_PORT="$(free_port)" QELVO_MIXER_DISCOVERY=configured \
      QELVO_MIXER_HEADLESS_TEST=1 QELVO_MIXER_EXPECTED_VERSION="$app_version" \
      LSAN_OPTIONS="suppressions=$here/../desktop/lsan_gui.supp:print_suppressions=0" \
      "$root/usr/bin/qelvo-mixer" >"$work/desktop.out" 2>&1 || fail "the desktop self-test"
  grep -q 'Teste headless concluído' "$home/.local/share/Qelvo Mixer/logs/qelvo-mixer.log" ||
    fail "no self-test line in the desktop log"
  echo "desktop self-test: ok"
fi

# Removing and purging leave nothing of the package, and the machine's own list is untouched.
in_root --remove qelvo-mixer >"$work/remove.out" 2>&1 || fail "dpkg --remove"
leftovers=$([[ -d $root/usr ]] && find "$root/usr" -type f | head)
[[ -z $leftovers ]] || fail "files left after removal: $leftovers"
in_root --purge qelvo-mixer >"$work/purge.out" 2>&1 || fail "dpkg --purge"
[[ ! -e $root/var/lib/qelvo-mixer && ! -e $root/var/log/qelvo-mixer ]] || fail "purge left the service's data"
after=$(dpkg-query --admindir="$admin" -W -f='${Status}' qelvo-mixer 2>/dev/null)
[[ -z $after || $after == *not-installed ]] || fail "still known after purge: $after"
[[ $(md5sum </var/lib/dpkg/status) == "$host_status" ]] || fail "the machine's package list changed"
echo "removed and purged: ok"

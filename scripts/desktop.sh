#!/usr/bin/env bash
# `make desktop`: the console simulator on 127.0.0.1:8088 and the desktop program (window and tray
# icon) pointed at it, with its data and logs under run/ like `make run`. "Encerrar" in the tray
# menu, or Ctrl-C here, ends both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="${QELVO_BIN_DIR:-$root/build/bin}"
for program in qelvo-mixer qelvo-console-sim; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "desktop: $bin/$program is missing; build with 'make build' first" >&2
    exit 1
  fi
done

sim_host=${QELVO_SIM_HOST:-127.0.0.1}
run_dir="$root/run"
mkdir -p "$run_dir/data" "$run_dir/logs"

sim_pid=
stop() {
  trap - INT TERM EXIT
  [[ -n $sim_pid ]] && kill -TERM "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop INT TERM EXIT

"$bin/qelvo-console-sim" --host "$sim_host" --port 8088 --log-level warn &
sim_pid=$!

echo "Qelvo Mixer desktop: log in $run_dir/logs/qelvo-mixer.log (console simulator on ws://$sim_host:8088/)"
# Discovery scans only the simulator's loopback /24, never the machine's real networks.
QELVO_MIXER_DISCOVERY=configured \
QELVO_MIXER_HOST="$sim_host" \
QELVO_MIXER_DATA_DIR="$run_dir/data" \
QELVO_MIXER_LOG_DIR="$run_dir/logs" \
QELVO_MIXER_RESOURCE_DIR="${QELVO_MIXER_RESOURCE_DIR:-$root/resources}" \
  "$bin/qelvo-mixer"

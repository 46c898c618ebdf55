#!/usr/bin/env bash
# `make run`: the console simulator on 127.0.0.1:8088 and the service pointed at it, with its
# data and logs under run/ (ignored by git). Ctrl-C stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="${QELVO_BIN_DIR:-$root/build/bin}"
for program in qelvo-mixer-server qelvo-console-sim; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "run: $bin/$program is missing; build with 'make build' first" >&2
    exit 1
  fi
done

port=${QELVO_MIXER_PORT:-8765}
sim_host=${QELVO_SIM_HOST:-127.0.0.1}
run_dir="$root/run"
mkdir -p "$run_dir/data" "$run_dir/logs"

pids=()
stop() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop INT TERM EXIT

"$bin/qelvo-console-sim" --host "$sim_host" --port 8088 --log-level warn &
pids+=($!)

# Discovery scans only the simulator's loopback /24, never the machine's real networks.
QELVO_MIXER_DISCOVERY=configured \
QELVO_MIXER_HOST="$sim_host" \
QELVO_MIXER_PORT="$port" \
QELVO_MIXER_DATA_DIR="$run_dir/data" \
QELVO_MIXER_LOG_DIR="$run_dir/logs" \
QELVO_MIXER_RESOURCE_DIR="${QELVO_MIXER_RESOURCE_DIR:-$root/resources}" \
  "$bin/qelvo-mixer-server" &
pids+=($!)

for _ in $(seq 50); do
  if command -v curl >/dev/null && curl -fsS "http://127.0.0.1:$port/api/health" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
echo
echo "Qelvo Mixer: open http://127.0.0.1:$port/ (console simulator on ws://$sim_host:8088/)"
echo "Data and logs in $run_dir. Press Ctrl-C to stop."
# Either program ending stops the other.
wait -n "${pids[@]}" || true

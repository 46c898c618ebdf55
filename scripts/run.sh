#!/usr/bin/env bash
# `make run`: the console simulator on 127.0.0.1:8088 and the service pointed at it, with its
# data and logs under run/ (ignored by git). Ctrl-C stops both. With QELVO_WINE=1 (`make
# run-windows`) both are the Windows programs of build-windows/, run under Wine.
# QELVO_SIM_MODEL (`make run MODEL=vantrel32`) picks the simulated model; QELVO_SIM_SHOW
# (`make run SHOW=<file>`) starts the simulator from a saved show file, whose model it takes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="${QELVO_BIN_DIR:-$root/build/bin}"
runner=()
suffix=
# The Windows programs see Unix paths through Wine's Z: drive.
host_path() { echo "$1"; }
if [[ ${QELVO_WINE:-0} == 1 ]]; then
  runner=("$root/scripts/wine-run.sh")
  suffix=.exe
  host_path() { echo "Z:${1//\//\\}"; }
fi
for program in qelvo-mixer-server qelvo-console-sim; do
  if [[ ! -f "$bin/$program$suffix" ]]; then
    echo "run: $bin/$program$suffix is missing; build with 'make build' (or 'make windows') first" >&2
    exit 1
  fi
done

port=${QELVO_MIXER_PORT:-8765}
sim_host=${QELVO_SIM_HOST:-127.0.0.1}
if [[ ${QELVO_WINE:-0} == 1 ]]; then
  # Beside other runs and tests on this machine: the simulator on a loopback address of its own
  # (its port is fixed), the service on a port nobody holds.
  sim_host=${QELVO_SIM_HOST:-127.0.0.36}
  port=${QELVO_MIXER_PORT:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
fi
run_dir="$root/run"
mkdir -p "$run_dir/data" "$run_dir/logs"

pids=()
stop() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop INT TERM EXIT

sim_args=(--host "$sim_host" --port 8088 --log-level warn)
if [[ -n ${QELVO_SIM_SHOW:-} ]]; then
  sim_args+=(--show "$(host_path "$(cd "$(dirname "$QELVO_SIM_SHOW")" && pwd)/$(basename "$QELVO_SIM_SHOW")")")
fi
if [[ -n ${QELVO_SIM_MODEL:-} ]]; then sim_args+=(--model "$QELVO_SIM_MODEL"); fi
"${runner[@]}" "$bin/qelvo-console-sim$suffix" "${sim_args[@]}" &
pids+=($!)

# Discovery scans only the simulator's loopback /24, never the machine's real networks.
QELVO_MIXER_DISCOVERY=configured \
QELVO_MIXER_HOST="$sim_host" \
QELVO_MIXER_PORT="$port" \
QELVO_MIXER_DATA_DIR="$(host_path "$run_dir/data")" \
QELVO_MIXER_LOG_DIR="$(host_path "$run_dir/logs")" \
QELVO_MIXER_RESOURCE_DIR="$(host_path "${QELVO_MIXER_RESOURCE_DIR:-$root/resources}")" \
  "${runner[@]}" "$bin/qelvo-mixer-server$suffix" &
pids+=($!)

# Wine takes a few seconds for its first start.
for _ in $(seq 300); do
  if command -v curl >/dev/null && curl -fsS "http://127.0.0.1:$port/api/health" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
echo
echo "Qelvo Mixer: open http://127.0.0.1:$port/ (console simulator${QELVO_SIM_MODEL:+ $QELVO_SIM_MODEL} on ws://$sim_host:8088/)"
echo "Data and logs in $run_dir. Press Ctrl-C to stop."
# Either program ending stops the other.
wait -n "${pids[@]}" || true

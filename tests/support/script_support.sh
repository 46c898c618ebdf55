# Sourced by the test scripts: a work folder that goes at exit together with every background
# process recorded in pids, fail() that shows the outputs kept there (*.out, and the files named
# in logs) before ending, a free loopback port, and wait_for.
work=$(mktemp -d)
pids=()
logs=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for file in "$work"/*.out "${logs[@]}"; do
    [[ -f $file ]] && { echo "--- $file" >&2; tail -n 40 "$file" >&2; }
  done
  exit 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

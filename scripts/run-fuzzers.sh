#!/usr/bin/env bash
# Runs every fuzzer in $1 for $2 seconds in all, from its seed corpus in fuzz/corpus/<name>.
set -euo pipefail
bin_dir=$1
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fuzzers=("$bin_dir"/*_fuzz)
[[ -e "${fuzzers[0]}" ]] || { echo "no fuzzers built in $bin_dir"; exit 0; }
per=$(( seconds / ${#fuzzers[@]} )); (( per > 0 )) || per=1
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  [[ -d "$root/fuzz/corpus/$name" ]] && cp -r "$root/fuzz/corpus/$name/." "$work/"
  # The service fuzzers' inputs run beside the service's own timers, so each input's coverage
  # differs a little from the last; libFuzzer's entropic schedule then spends most of its time
  # re-weighting features (control_socket_fuzz ran 15 inputs a second with it, 130 without).
  flags=()
  [[ $name == protocol_fuzz || $name == osc_fuzz ]] || flags=(-entropic=0)
  echo "fuzz: $name for ${per}s"
  "$fuzzer" -max_total_time="$per" -print_final_stats=0 "${flags[@]}" "$work" 2>&1 | tail -n 3
  rm -rf "$work"
done

#!/usr/bin/env bash
# The OSC door driven by tools no one here wrote: liblo's oscsend sends the commands and the
# subscription, oscdump listens for the feedback. The service runs against the simulator on a
# loopback address of its own.
# Usage: osc_tools_test.sh <folder with qelvo-mixer-server and qelvo-console-sim>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1

for tool in oscsend oscdump curl python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing (scripts/bootstrap.sh installs liblo-tools)"; exit 77; }
done
source "$here/../support/script_support.sh"

sim_host=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
"$bin/qelvo-console-sim" --host "$sim_host" --port 8088 --log-level warn >"$work/sim.out" 2>&1 &
pids+=($!)
port=$(free_port)
osc_port=$(free_port)
QELVO_MIXER_HOST="$sim_host" QELVO_MIXER_PORT="$port" QELVO_MIXER_OSC_PORT="$osc_port" \
  QELVO_MIXER_DATA_DIR="$work/data" QELVO_MIXER_DISCOVERY=configured \
  "$bin/qelvo-mixer-server" >"$work/service.out" 2>&1 &
pids+=($!)
wait_for 60 bash -c "curl -s --noproxy '*' --max-time 2 'http://127.0.0.1:$port/api/health' | grep -q '\"ok\":true'" ||
  fail "the service did not answer /api/health"
curl -s --noproxy '*' "http://127.0.0.1:$port/api/osc" | grep -q "\"listening_port\":$osc_port" || fail "OSC is not listening on $osc_port"

dump_port=$(free_port)
oscdump -L "$dump_port" >"$work/dump.out" 2>&1 &
pids+=($!)
# oscsend cannot listen, so the subscription names oscdump's port. oscdump prints the messages of
# a bundle after the bundle's time tag, hence the patterns' "(^| )".
subscribe="oscsend 127.0.0.1 $osc_port /subscribe i $dump_port"
seen() { grep -Eq "(^| )$1" "$work/dump.out"; }
wait_for 20 bash -c "$subscribe; grep -Eq '(^| )/subscribed f' '$work/dump.out'" || fail "no /subscribed reached oscdump"
# The first values (the whole console) came with the subscription.
wait_for 10 seen '/ch/1/fader f' || fail "no current values after subscribing"

$subscribe || fail "oscsend"  # renewed
oscsend 127.0.0.1 "$osc_port" /ch/2/fader f -12.5 || fail "oscsend"
oscsend 127.0.0.1 "$osc_port" /aux/3/mute i 1 || fail "oscsend"
oscsend 127.0.0.1 "$osc_port" /mutegroup/1 T || fail "oscsend"
wait_for 10 seen '/ch/2/fader f -12.5' || fail "no feedback of /ch/2/fader"
wait_for 10 seen '/aux/3/mute i 1' || fail "no feedback of /aux/3/mute"
wait_for 10 seen '/mutegroup/1 i 1' || fail "no feedback of /mutegroup/1"
# A refused value never reaches the console; the next good one does.
oscsend 127.0.0.1 "$osc_port" /ch/2/fader f 99 || fail "oscsend"
oscsend 127.0.0.1 "$osc_port" /ch/2/fader f -3 || fail "oscsend"
wait_for 10 seen '/ch/2/fader f -3' || fail "no feedback of the second /ch/2/fader"
! seen '/ch/2/fader f 99' || fail "a refused value reached the console"
echo "osc tools: $(wc -l <"$work/dump.out") lines dumped"

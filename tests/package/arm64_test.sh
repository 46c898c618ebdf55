#!/usr/bin/env bash
# The arm64 package's service under qemu-user-static: unpacked (dpkg-deb -x; an arm64 package
# cannot be configured on this machine), started against the machine's own simulator on a
# loopback address, it must answer /api/health and a socket's `sync` with the console's state.
# The arm64 loader and libraries come from this machine's multiarch libc6:arm64 and the package's
# Depends, as on the box; never the cross toolchain's own libc (/usr/aarch64-linux-gnu), whose
# loader may be another build than the multiarch libc.so.6 it would load (then pthread_create spins).
# Usage: arm64_test.sh <qelvo-mixer_<version>_arm64.deb>
set -uo pipefail
deb=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
sim=${QELVO_SIM:-$root/build/bin/qelvo-console-sim}
source "$root/tests/support/script_support.sh"
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] || fail "not an arm64 package"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$work/root"
server=$work/root/usr/bin/qelvo-mixer-server
file "$server" | grep -q 'ARM aarch64' || fail "not an arm64 program: $(file "$server")"
[[ -x $sim ]] || fail "no simulator at $sim (make build)"

sim_host=127.0.94.$((RANDOM % 200 + 20))
"$sim" --host "$sim_host" --port 8088 --log-level warn >"$work/sim.out" 2>&1 &
pids+=($!)
port=$(free_port)
mkdir -p "$work/data"
started=$(date +%s.%N)
QELVO_MIXER_HOST=$sim_host QELVO_MIXER_PORT=$port QELVO_MIXER_DATA_DIR=$work/data QELVO_MIXER_DISCOVERY=configured \
  qemu-aarch64-static "$server" >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  curl -s --noproxy '*' --max-time 2 "http://127.0.0.1:$port/api/health" | grep -q '"ok":true' && break
  sleep 0.1
done
health=$(curl -s --noproxy '*' --max-time 2 "http://127.0.0.1:$port/api/health") || fail "no /api/health"
[[ $health == *'"service":"qelvo-mixer"'* ]] || fail "health: $health"
ready=$(date +%s.%N)
echo "health after $(python3 -c "print(round($ready - $started, 2))") s under qemu: $health"

# A front-end's sync: the whole console state through the service's console link.
python3 - "$port" <<'PY' || fail "no state after sync"
import base64, json, os, socket, struct, sys, time
port = int(sys.argv[1])
s = socket.create_connection(("127.0.0.1", port), timeout=60)
key = base64.b64encode(os.urandom(16)).decode()
s.sendall(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
reply = b""
while b"\r\n\r\n" not in reply:
    reply += s.recv(4096)
assert b" 101 " in reply.split(b"\r\n")[0], reply
rest = reply.split(b"\r\n\r\n", 1)[1]
payload = b'{"type":"sync"}'
mask = os.urandom(4)
s.sendall(bytes([0x81, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
buffer = rest
def take(n):
    global buffer
    while len(buffer) < n:
        chunk = s.recv(65536)
        if not chunk:
            raise SystemExit("closed")
        buffer += chunk
    out, buffer = buffer[:n], buffer[n:]
    return out
start = time.time()
def frame():
    head = take(2)
    length = head[1] & 0x7F
    if length == 126:
        length = struct.unpack(">H", take(2))[0]
    elif length == 127:
        length = struct.unpack(">Q", take(8))[0]
    return head[0] & 0x80, take(length)
def read_message():  # a message may come in fragments, each ending with FIN set
    final, data = frame()
    while not final:
        final, more = frame()
        data += more
    return json.loads(data)
while time.time() - start < 60:
    message = read_message()
    if message.get("type") == "state":
        print(f"state after sync in {time.time() - start:.2f} s: {len(message.get('inputs', []))} inputs")
        sys.exit(0)
sys.exit(1)
PY
echo "arm64 service under qemu: ok"

#!/usr/bin/env bash
# Runs the Windows HTTPS client's tests under Wine against loopback release services on Linux:
# a test authority and another one made here with openssl, one server whose certificate the test
# authority signed and one whose certificate the other did (tests/windows/release_server.py).
#   https_tests.sh <https_tests.exe> [gtest arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
shift
work=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An authority (EC P-256) and a server certificate for 127.0.0.1 and localhost that it signed.
issue() {
  local name=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$name CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$work/$name-ca.key" -out "$work/$name-ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$work/$name-server.key" -out "$work/$name-server.csr" 2>/dev/null
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=serverAuth \
    subjectAltName=IP:127.0.0.1,DNS:localhost >"$work/$name-server.ext"
  openssl x509 -req -in "$work/$name-server.csr" -CA "$work/$name-ca.pem" -CAkey "$work/$name-ca.key" \
    -CAcreateserial -days 1 -sha256 -extfile "$work/$name-server.ext" -out "$work/$name-server.pem" 2>/dev/null
}
issue test
issue other

# The servers live as long as their standard input stays open.
coproc servers { exec python3 "$here/release_server.py" "$work/test-server.pem" "$work/test-server.key" \
                   "$work/other-server.pem" "$work/other-server.key"; }
server=$servers_PID
read -r word trusted_port impostor_port <&"${servers[0]}"
[[ $word == ports ]]

# The servers are named "localhost": Wine's crypt32 matches a host name against the certificate's
# DNS names only, never its IP addresses, so https://127.0.0.1 fails its name check under Wine.
windows_path() { echo "Z:${1//\//\\}"; }
QELVO_TEST_RELEASE_URL=https://localhost:$trusted_port \
QELVO_TEST_IMPOSTOR_URL=https://localhost:$impostor_port \
QELVO_TEST_CA_BUNDLE=$(windows_path "$work/test-ca.pem") \
QELVO_TEST_OTHER_CA_BUNDLE=$(windows_path "$work/other-ca.pem") \
  "$root/scripts/wine-run.sh" "$program" "$@"

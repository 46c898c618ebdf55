#!/usr/bin/env bash
# Runs the Windows HTTPS client's and installer download's tests under Wine against loopback
# release services on Linux: a test authority and another one made here with openssl, one server
# whose certificate the test authority signed and one whose certificate the other did
# (tests/windows/release_server.py).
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

source "$here/test_authority.sh"
issue test "$work"
issue other "$work"

# The servers live as long as their standard input stays open.
# The trusted one also serves the files of $work/published, where the download tests put theirs.
mkdir -p "$work/published"
coproc servers { exec python3 "$here/release_server.py" --publish "$work/published" \
                   "$work/test-server.pem" "$work/test-server.key" "$work/other-server.pem" "$work/other-server.key"; }
server=$servers_PID
read -r word trusted_port impostor_port <&"${servers[0]}"
[[ $word == ports ]]

# The servers are named "localhost": Wine's crypt32 matches a host name against the certificate's
# DNS names only, never its IP addresses, so https://127.0.0.1 fails its name check under Wine.
QELVO_TEST_RELEASE_URL=https://localhost:$trusted_port \
QELVO_TEST_IMPOSTOR_URL=https://localhost:$impostor_port \
QELVO_TEST_CA_BUNDLE=$(windows_path "$work/test-ca.pem") \
QELVO_TEST_OTHER_CA_BUNDLE=$(windows_path "$work/other-ca.pem") \
QELVO_TEST_PUBLISHED_DIR=$(windows_path "$work/published") \
  "$root/scripts/wine-run.sh" "$program" "$@"

#!/usr/bin/env bash
# Starts the console simulator and the service against it (once the service exists).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -x "$root/build/bin/qelvo-mixer-server" ]]; then
  echo "The Qelvo Mixer service is not built yet: this checkout holds the console link"
  echo "and its tools only. Run 'make test' to exercise them."
  exit 0
fi

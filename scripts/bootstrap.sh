#!/usr/bin/env bash
# Installs the Debian packages the build and tests need. A quick no-op when all
# are present; runs apt-get update only when something has to be installed.
# `bootstrap.sh windows` adds what the Windows cross build and its tests under Wine need;
# `bootstrap.sh package` what `make package` checks the package with; `bootstrap.sh arm64` the
# cross compiler, the arm64 libraries and qemu for `make package-arm64`.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang ca-certificates
  libboost1.81-dev nlohmann-json3-dev libspdlog-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev xvfb x11-apps
  dpkg-dev file liblo-tools
)

# MinGW-w64 with the POSIX thread model (std::thread), Wine to run what it builds, GoogleTest's
# sources to compile for it, and what the HTTPS client's tests under Wine run on the host (their
# certificates made with openssl, their servers in Python), and NSIS for the installer.
if [[ ${1:-} == windows ]]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix wine wine64 googletest openssl python3 nsis)
fi
if [[ ${1:-} == package ]]; then
  PACKAGES+=(lintian)
fi
# The service's libraries for arm64 beside the machine's own (Debian multiarch); the desktop
# program is left out of that package, a stage box has no screen.
if [[ ${1:-} == arm64 ]]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    sudo_add=()
    [[ $(id -u) -ne 0 ]] && sudo_add=(sudo)
    "${sudo_add[@]}" dpkg --add-architecture arm64
  fi
  PACKAGES+=(crossbuild-essential-arm64 qemu-user-static libboost1.81-dev:arm64 nlohmann-json3-dev
             libspdlog-dev:arm64 libfmt-dev:arm64 libssl-dev:arm64 libcurl4-openssl-dev:arm64)
fi

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

# Web front-end: Node.js with npm to build it, Chromium for its browser tests. Checked by
# command, since Node.js may come from another package source that bundles npm.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[[ -x "${QELVO_CHROMIUM:-/usr/bin/chromium}" ]] || missing+=(chromium)

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

if command -v node >/dev/null && ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "bootstrap: the front-end build needs Node.js 20.19 or later; found $(node --version)" >&2
fi

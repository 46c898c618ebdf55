#!/usr/bin/env bash
# Installs the Windows installer into a throwaway Wine prefix, starts the installed desktop
# program in a Wine desktop with a taskbar (its notification area shows the tray icon) on a
# virtual display, opens the tray menu, and saves a picture of the screen.
#   scripts/windows-screenshot.sh [installer] [picture.png]    (make windows-screenshot)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
installer=${1:-$(ls "$root"/build-windows/Qelvo-Mixer-Setup-*.exe | head -1)}
picture=${2:-$root/build-windows/screenshots/windows-tray.png}
mkdir -p "$(dirname "$picture")"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
pids=()
cleanup() {
  timeout 20 "$wineserver" -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine() { "$root/scripts/wine-run.sh" "$@"; }
wait_for() {
  local limit=$1; shift
  for _ in $(seq $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number
export DISPLAY=":$display_number"

wine "Z:${installer//\//\\}" /SILENT >"$work/install.out" 2>&1
installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Qelvo Mixer"
[[ -f $installed/qelvo-mixer.exe ]] || { echo "the installer left no qelvo-mixer.exe" >&2; exit 1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# No console on this address: the picture is of the program, not of a mix. No browser in Wine.
export QELVO_MIXER_PORT=$port QELVO_MIXER_HOST=127.0.0.251 QELVO_MIXER_DISCOVERY=configured
export WINEDLLOVERRIDES="mscoree,mshtml,winebrowser.exe="
wine explorer /desktop=shell,1024x768 'C:\users\'"$(id -un)"'\AppData\Local\Programs\Qelvo Mixer\qelvo-mixer.exe' \
  >"$work/program.out" 2>&1 &
pids+=($!)
wait_for 60 curl -fs --noproxy '*' --max-time 2 "http://127.0.0.1:$port/api/health" -o /dev/null ||
  { echo "the installed program did not answer /api/health" >&2; cat "$work/program.out" >&2; exit 1; }
curl -fs --noproxy '*' "http://127.0.0.1:$port/api/health"; echo

# The tray icon sits at the right end of the taskbar; a right click there opens its menu.
python3 - "$DISPLAY" <<'EOF' || true
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6"); xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = x11.XOpenDisplay(sys.argv[1].encode())
time.sleep(2)  # the taskbar and its notification area are drawn after the program answers
x11.XWarpPointer(ctypes.c_void_p(display), 0, ctypes.c_ulong(x11.XDefaultRootWindow(ctypes.c_void_p(display))), 0, 0, 0, 0, 1010, 755)
x11.XFlush(ctypes.c_void_p(display))
for press in (1, 0):
    xtst.XTestFakeButtonEvent(ctypes.c_void_p(display), 3, press, 0)
    x11.XFlush(ctypes.c_void_p(display))
    time.sleep(0.3)
time.sleep(1)
EOF

xwd -root -silent -display "$DISPLAY" >"$work/screen.xwd"
python3 - "$work/screen.xwd" "$picture" <<'EOF'
# XWD (ZPixmap, 24 or 32 bits a pixel) to PNG, with nothing but the standard library.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
byte_order = fields[7]
pixels = data[header_size + ncolors * 12:]
shift = lambda mask: (mask & -mask).bit_length() - 1
rows = bytearray()
step = bits_per_pixel // 8
for y in range(height):
    rows.append(0)
    line = pixels[y * bytes_per_line:(y + 1) * bytes_per_line]
    for x in range(width):
        value = int.from_bytes(line[x * step:(x + 1) * step], "little" if byte_order == 0 else "big")
        rows += bytes(((value & m) >> shift(m)) & 0xFF for m in (red_mask, green_mask, blue_mask))
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
EOF
echo "screenshot: $picture"

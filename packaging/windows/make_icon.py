#!/usr/bin/env python3
"""Writes qelvo-mixer.ico, the program's window icon: the tray's drawn picture (64 x 64, three
rising slanted bars in #69BEB5 on #091116), drawn by the same rule as the program draws it, as one
32-bit icon image. Usage: make_icon.py <output.ico>"""
import math
import struct
import sys

SIZE = 64
BACKGROUND = (9, 17, 22, 255)
BAR = (105, 190, 181, 255)
HEIGHTS = (26, 42, 54)


def bar_corners(index):
    x = 10 + 15 * index
    top = 54 - HEIGHTS[index]
    return [(x, 54), (x + 8, 54), (x + 14, top), (x + 6, top)]


def distance_to_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = min(max(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0), 1.0)
    return math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy))


def covers(bar, p):
    """The pixel centre lies inside the bar or within half a pixel of its outline."""
    inside = False
    j = len(bar) - 1
    for i in range(len(bar)):
        if distance_to_segment(p, bar[j], bar[i]) <= 0.5:
            return True
        if (bar[i][1] > p[1]) != (bar[j][1] > p[1]) and \
                p[0] < (bar[j][0] - bar[i][0]) * (p[1] - bar[i][1]) / (bar[j][1] - bar[i][1]) + bar[i][0]:
            inside = not inside
        j = i
    return inside


def picture():
    """Rows top to bottom of (r, g, b, a)."""
    bars = [bar_corners(i) for i in range(3)]
    return [[BAR if any(covers(bar, (x, y)) for bar in bars) else BACKGROUND for x in range(SIZE)]
            for y in range(SIZE)]


def icon_file(rows):
    # A DIB entry: BITMAPINFOHEADER with twice the height (colour rows, then the AND mask), rows
    # bottom-up in BGRA; the mask is all zero, the alpha channel says what shows.
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = bytes(((SIZE + 31) // 32) * 4 * SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(icon_file(picture()))


if __name__ == "__main__":
    main()

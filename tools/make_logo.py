#!/usr/bin/python3
"""Draws the 穗衡 logo (an ear of grain over a balance beam) as a 512 x 512 PNG.

Pure Python, no imaging library: every pixel is sampled 3 x 3 times against simple shapes.
Usage: tools/make_logo.py [OUT]   (default resources/穗衡_logo_512.png)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 512
SS = 3  # samples per axis and pixel
NAVY_TOP = (0x1F, 0x38, 0x64)
NAVY_BOTTOM = (0x2E, 0x54, 0x96)
AMBER = (0xE0, 0xA8, 0x00)
LIGHT = (0xF5, 0xF7, 0xFB)


def in_rounded_square(x, y, margin=16, r=110):
    lo, hi = margin, SIZE - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ellipse(x, y, cx, cy, a, b, angle):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return (u / a) ** 2 + (v / b) ** 2 <= 1.0


# Grains: pairs along the stem, leaning outwards, smaller towards the tip.
GRAINS = []
for i in range(5):
    cy = 300 - i * 40
    size = 1.0 - i * 0.08
    GRAINS.append((256 - 30 * size, cy, 40 * size, 17 * size, math.radians(-55)))
    GRAINS.append((256 + 30 * size, cy, 40 * size, 17 * size, math.radians(55)))
GRAINS.append((256, 98, 16, 30, 0.0))


def colour(x, y):
    if not in_rounded_square(x, y):
        return None
    t = y / SIZE
    bg = tuple(round(NAVY_TOP[k] + (NAVY_BOTTOM[k] - NAVY_TOP[k]) * t) for k in range(3))
    # Balance beam and its fulcrum.
    if 130 <= x <= 382 and 372 <= y <= 390:
        return LIGHT
    if 390 <= y <= 446 and abs(x - 256) <= (y - 390) * 0.75 + 6:
        return LIGHT
    for (px, py) in ((142, 360), (370, 360)):
        if (x - px) ** 2 + (y - py) ** 2 <= 14 ** 2:
            return LIGHT
    # Stem.
    if abs(x - 256) <= 6 and 110 <= y <= 372:
        return AMBER
    for g in GRAINS:
        if in_ellipse(x, y, *g):
            return AMBER
    return bg


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = SS * SS
            if a:
                row += bytes((r // a, g // a, b // a, round(255 * a / n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "穗衡_logo_512.png")
    with open(out, "wb") as f:
        f.write(png(render()))
    print(out)


if __name__ == "__main__":
    main()

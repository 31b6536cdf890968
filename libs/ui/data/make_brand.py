#!/usr/bin/env python3
"""Draws the two brand images: the logo (256 x 256, untinted) and the small icon (128 x 130,
a light line drawing on a transparent ground that callers tint). Run by hand; the PNGs are
committed beside this script.

    python3 make_brand.py OUTPUT_DIR
"""
import math
import struct
import sys
import zlib

SUPER = 4  # samples a pixel side, for smooth edges


def png(width, height, pixel):
    """A straight-alpha RGBA PNG of `pixel(x, y) -> (r, g, b, a)` floats 0..1 at pixel centres."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    r, g, b, a = pixel(x + (sx + 0.5) / SUPER, y + (sy + 0.5) / SUPER)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPER * SUPER
            a = acc[3] / n
            if a > 0:
                rgb = [min(1.0, c / n / a) for c in acc[:3]]
            else:
                rgb = [0.0, 0.0, 0.0]
            rows += bytes(round(v * 255) for v in rgb + [a])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


MAGENTA = (1.0, 0.0, 186 / 255)
WHITE = (1.0, 1.0, 1.0)
BANDS = [(0xFF, 0x00, 0xBA), (0x8C, 0x91, 0x88), (0x9C, 0x8F, 0x45), (0xFF, 0x00, 0xBA), (0x8E, 0x5A, 0x78),
         (0x3E, 0x5A, 0x8A), (0xA6, 0x50, 0x3E)]


def logo(x, y):
    # A rounded magenta square with a white Q, the test card's bands along its foot.
    r = 44
    cx, cy = min(max(x, r + 8), 248 - r), min(max(y, r + 8), 248 - r)
    if math.hypot(x - cx, y - cy) > r:
        return (0, 0, 0, 0)
    if 196 <= y < 214 and 40 <= x < 216:
        c = BANDS[min(6, int((x - 40) / (176 / 7)))]
        return (c[0] / 255, c[1] / 255, c[2] / 255, 1.0)
    d = math.hypot(x - 128, y - 112)
    if 44 <= d <= 68 or segment_distance(x, y, 136, 120, 182, 168) <= 11:
        return WHITE + (1.0,)
    return MAGENTA + (1.0,)


def favicone(x, y):
    # The Q as a line drawing, light on nothing.
    d = math.hypot(x - 62, y - 60)
    if abs(d - 40) <= 5 or segment_distance(x, y, 72, 72, 104, 110) <= 5:
        return (0.96, 0.96, 0.96, 1.0)
    return (0, 0, 0, 0)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{out}/qd-logo.png", "wb") as f:
        f.write(png(256, 256, logo))
    with open(f"{out}/qd-favicone.png", "wb") as f:
        f.write(png(128, 130, favicone))

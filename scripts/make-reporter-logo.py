#!/usr/bin/env python3
"""Draws the crash reporter's logo, crashreporter/resources/Velmora.png.

No inputs: the picture is made here from geometry alone (a rounded blue tile with a white
check mark and an orange spark), so the repository holds no outside artwork.
Standard library only; run it again after changing the drawing and check the PNG in.
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 214, 174  # twice the 107 x 87 pixels the window shows it in
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """Straight RGBA of one sample point, or None where the picture is transparent."""
    if not inside_rounded_rect(x, y, 30, 10, 184, 164, 28):
        return None
    # The check mark: two thick strokes.
    stroke = min(distance_to_segment(x, y, 66, 90, 96, 122), distance_to_segment(x, y, 96, 122, 150, 56))
    if stroke <= 11:
        return (255, 255, 255, 255)
    # A small spark in the upper right corner.
    if math.hypot(x - 158, y - 36) <= 9:
        return (255, 153, 51, 255)
    # Blue tile, lighter towards the top.
    shade = (y - 10) / 154.0
    return (int(40 + 30 * (1 - shade)), int(110 + 50 * (1 - shade)), int(200 + 40 * (1 - shade)), 255)


def pixel(x, y):
    r = g = b = a = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
            if c:
                r, g, b, a = r + c[0] * c[3], g + c[1] * c[3], b + c[2] * c[3], a + c[3]
    if a == 0:
        return (0, 0, 0, 0)
    return (r // a, g // a, b // a, a // (SAMPLES * SAMPLES))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + bytes(v for x in range(WIDTH) for v in pixel(x, y)) for y in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "crashreporter", "resources", "Velmora.png")
    with open(target, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()

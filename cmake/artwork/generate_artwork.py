#!/usr/bin/env python3
"""Writes the program's artwork: a square RGBA PNG drawn from geometry (a blue disc with a pale ring and a
three-pointed emblem), so the binary carries an image of its own. Usage: generate_artwork.py OUTPUT"""
import math
import struct
import sys
import zlib

SIZE = 256


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = (x - cx) / (SIZE / 2), (y - cy) / (SIZE / 2)
    r = math.hypot(dx, dy)
    if r > 0.98:
        return (0, 0, 0, 0)
    alpha = 255 if r < 0.96 else int(255 * (0.98 - r) / 0.02)
    if 0.84 < r < 0.92:
        return (222, 232, 255, alpha)
    # Three blades around the centre, brighter towards their tips.
    angle = math.atan2(dy, dx)
    blade = abs(math.cos(1.5 * angle))
    if r < 0.78 and blade > 0.55 + 0.45 * (r / 0.78):
        shade = int(150 + 100 * r / 0.78)
        return (shade, min(255, shade + 20), 255, alpha)
    depth = 1.0 - 0.5 * r
    return (int(20 * depth), int(44 * depth), int(92 * depth), alpha)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Computes the two lookup textures of the morphological anti-aliasing pass and writes them as one
zlib-compressed, base64-encoded text into a C++ source.

Area texture, 160 x 560 texels, two channels (stored as RGBA8: red, green, blue 0, alpha 255). Seven
blocks of 80 rows follow one another, one per subsample offset (the 1x pass reads the first, offset 0).
Within a block:
  - columns 0..79, orthogonal lines: a 5 x 5 grid of 16 x 16 cells. The cell column is the crossing-edge
    code at the line's left (or top) end, the cell row the code at its right (or bottom) end; inside a cell
    the column is the distance to the left end and the row the distance to the right end. Codes are what a
    bilinear fetch half a pixel across the crossing edges gives, times four: 0 no crossing edge, 1 a
    crossing edge on the negative side only, 3 on the positive side only, 4 on both sides (code 2 never
    occurs). The line is revectorised from the half-pixel step at each end with a crossing edge to the
    pattern's middle (L and U shapes) or straight across (Z shapes).
  - columns 80..159, diagonal lines: a 4 x 4 grid of 20 x 20 cells, cell column the two crossing bits at
    the near end, cell row those at the far end, inside a cell the two distances. The staircase of pixels
    (k, k) is crossed by a line from the near corner to the far corner, each end moved half a pixel across
    by its crossing bits; the values are the coverage beyond the plain corner-to-corner diagonal.
  Red is the area on the positive side of the edge, green the area on the negative side.

Search texture, 64 x 16 texels, one channel (stored as RGBA8: red, green 0, blue 0, alpha 255). A line
search steps two pixels at a time with one bilinear fetch that weighs the near pixel 3/4 and the far one
1/4, so each edge channel returns 4 * value in {0, 1, 3, 4} and names both pixels. Columns 0..31 serve
searches to the left or up, 32..63 to the right or down; inside a half the column is four times the
fetched line-edge channel and the row four times the fetched crossing-edge channel. The texel holds the
number of pixels (0, 1 or 2) the search has overshot the line's end, as a raw byte.

Usage: smaa_lookup_textures.py <output.cpp>
"""

import base64
import os
import sys
import zlib

AREA_WIDTH, AREA_HEIGHT = 160, 560
SEARCH_WIDTH, SEARCH_HEIGHT = 64, 16
ORTHO_CELL, DIAG_CELL = 16, 20
BLOCK_ROWS = 80
SUBSAMPLE_OFFSETS = (0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375)


def end_height(code):
    """Height of the revectorised line at one end of an orthogonal line."""
    return {0: 0.0, 1: -0.5, 3: 0.5, 4: 0.0}.get(code, 0.0)


def integrate_segment(a, ha, b, hb, lo, hi):
    """Positive and negative area of the linear segment (a, ha)-(b, hb) over [lo, hi]."""
    lo, hi = max(lo, a), min(hi, b)
    if hi <= lo or b <= a:
        return 0.0, 0.0

    def h(t):
        return ha + (hb - ha) * (t - a) / (b - a)

    h0, h1 = h(lo), h(hi)
    if h0 >= 0.0 and h1 >= 0.0:
        return (h0 + h1) * 0.5 * (hi - lo), 0.0
    if h0 <= 0.0 and h1 <= 0.0:
        return 0.0, -(h0 + h1) * 0.5 * (hi - lo)
    # The line crosses the edge inside the pixel: two triangles, one on each side.
    cross = lo + (hi - lo) * h0 / (h0 - h1)
    first = abs(h0) * 0.5 * (cross - lo)
    second = abs(h1) * 0.5 * (hi - cross)
    return (first, second) if h0 > 0.0 else (second, first)


def ortho_area(code1, code2, d1, d2, offset):
    h1, h2 = end_height(code1), end_height(code2)
    if h1 == 0.0 and h2 == 0.0:
        return 0.0, 0.0
    length = d1 + d2 + 1.0
    middle = length * 0.5
    if h1 != 0.0 and h2 != 0.0 and (h1 > 0.0) != (h2 > 0.0):
        segments = [(0.0, h1, length, h2)]  # Z shape
    else:
        segments = []
        if h1 != 0.0:
            segments.append((0.0, h1, middle, 0.0))
        if h2 != 0.0:
            segments.append((middle, 0.0, length, h2))
    positive = negative = 0.0
    for a, ha, b, hb in segments:
        p, n = integrate_segment(a, ha + offset, b, hb + offset, d1, d1 + 1.0)
        positive += p
        negative += n
    return min(positive, 1.0), min(negative, 1.0)


def diag_shift(bits):
    return {0: 0.0, 1: -0.5, 2: 0.5, 3: 0.0}[bits]


def diag_area(bits1, bits2, d1, d2, offset):
    s1, s2 = diag_shift(bits1), diag_shift(bits2)
    if s1 == 0.0 and s2 == 0.0:
        return 0.0, 0.0
    length = d1 + d2 + 1.0
    # Line y = x + shift(x), the shift running from s1 at the near end to s2 at the far end; in the pixel's
    # own coordinates (both from 0 to 1) it is y = slope * x + base.
    slope = 1.0 + (s2 - s1) / length
    base = s1 + (s2 - s1) * d1 / length + offset
    below = clamped_integral(slope, base)
    return max(0.5 - below, 0.0), max(below - 0.5, 0.0)


def clamped_integral(slope, base):
    """Integral over x in [0, 1] of min(max(slope * x + base, 0), 1): the pixel's part below the line."""
    points = {0.0, 1.0}
    for level in (0.0, 1.0):
        if slope != 0.0:
            x = (level - base) / slope
            if 0.0 < x < 1.0:
                points.add(x)
    ordered = sorted(points)
    total = 0.0
    for lo, hi in zip(ordered, ordered[1:]):
        mid = slope * (lo + hi) * 0.5 + base
        total += min(max(mid, 0.0), 1.0) * (hi - lo)
    return total


def unorm(value):
    return max(0, min(255, int(round(value * 255.0))))


def area_texture():
    data = bytearray(AREA_WIDTH * AREA_HEIGHT * 4)
    for index in range(AREA_WIDTH * AREA_HEIGHT):
        data[index * 4 + 3] = 255
    codes = (0, 1, 3, 4)
    for block, offset in enumerate(SUBSAMPLE_OFFSETS):
        top = block * BLOCK_ROWS
        for code1 in codes:
            for code2 in codes:
                for d1 in range(ORTHO_CELL):
                    for d2 in range(ORTHO_CELL):
                        r, g = ortho_area(code1, code2, d1, d2, offset)
                        x, y = code1 * ORTHO_CELL + d1, top + code2 * ORTHO_CELL + d2
                        data[(y * AREA_WIDTH + x) * 4 + 0] = unorm(r)
                        data[(y * AREA_WIDTH + x) * 4 + 1] = unorm(g)
        for bits1 in range(4):
            for bits2 in range(4):
                for d1 in range(DIAG_CELL):
                    for d2 in range(DIAG_CELL):
                        r, g = diag_area(bits1, bits2, d1, d2, offset)
                        x, y = 80 + bits1 * DIAG_CELL + d1, top + bits2 * DIAG_CELL + d2
                        data[(y * AREA_WIDTH + x) * 4 + 0] = unorm(r)
                        data[(y * AREA_WIDTH + x) * 4 + 1] = unorm(g)
    return data


def overshoot(line_code, crossing_code):
    """Pixels past the line's end in one two-pixel step; near weighs 3, far 1."""
    near_line, far_line = line_code >= 3, line_code in (1, 4)
    near_cross = crossing_code >= 3
    if not near_line:
        return 2
    if near_cross or not far_line:
        return 1
    return 0


def search_texture():
    data = bytearray(SEARCH_WIDTH * SEARCH_HEIGHT * 4)
    for index in range(SEARCH_WIDTH * SEARCH_HEIGHT):
        data[index * 4 + 3] = 255
    codes = (0, 1, 3, 4)
    for half in (0, 32):
        for line_code in codes:
            for crossing_code in codes:
                x, y = half + line_code, crossing_code
                data[(y * SEARCH_WIDTH + x) * 4] = overshoot(line_code, crossing_code)
    return data


def lookup_bytes():
    return bytes(area_texture()) + bytes(search_texture())


def write_source(path, payload):
    text = base64.b64encode(zlib.compress(payload, 9)).decode("ascii")
    lines = [text[i:i + 100] for i in range(0, len(text), 100)]
    with open(path + ".tmp", "w", encoding="ascii") as out:
        out.write("// Generated by smaa_lookup_textures.py; do not edit.\n")
        out.write("#include \"frelk/wexor/passes/SmaaLookupData.h\"\n\n")
        out.write("namespace Frelk::Wexor {\n\n")
        out.write("const std::string_view kSmaaLookupRgbaZlibBase64 =\n")
        for line in lines:
            out.write('    "' + line + '"\n')
        out.write("    ;\n\n}  // namespace Frelk::Wexor\n")
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: smaa_lookup_textures.py <output.cpp>\n")
        return 2
    payload = lookup_bytes()
    if len(payload) != AREA_WIDTH * AREA_HEIGHT * 4 + SEARCH_WIDTH * SEARCH_HEIGHT * 4:
        sys.stderr.write("smaa_lookup_textures.py: lookup size is wrong\n")
        return 1
    write_source(argv[1], payload)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

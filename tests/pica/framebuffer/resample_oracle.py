"""An independent transcription of the guest-extent RGBA8 resampler's rules, in single precision.

Usage: resample_oracle.py INPUT OUTPUT. INPUT holds four little-endian u32 (width, height, target width,
target height) and then width x height x 4 bytes; OUTPUT receives the target's bytes. Every arithmetic step
is rounded to single precision, which Python's doubles give exactly for one operation at a time.
"""
import math
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def entries(source, target):
    result = []
    for t in range(target):
        if source < target:
            f = f32(f32(f32(f32(t + 0.5) * source) / target) - 0.5)
            f = min(max(f, 0.0), float(source - 1))
            i0 = math.floor(f)
            result.append(("bilinear", i0, min(i0 + 1, source - 1), f32(f - i0)))
        else:
            start = t * source // target
            end = max((t + 1) * source // target, start + 1)
            result.append(("box", start, end, 0.0))
    return result


def column(pixels, width, entry, y, channel):
    kind, first, last, weight = entry
    texel = lambda x: float(pixels[(y * width + x) * 4 + channel])
    if kind == "bilinear":
        return f32(f32(f32(1.0 - weight) * texel(first)) + f32(weight * texel(last)))
    total = 0.0
    for x in range(first, last):
        total = f32(total + texel(x))
    return f32(total / (last - first))


def value(pixels, width, row, col, channel):
    kind, first, last, weight = row
    if kind == "bilinear":
        a = column(pixels, width, col, first, channel)
        b = column(pixels, width, col, last, channel)
        return f32(f32(a * f32(1.0 - weight)) + f32(weight * b))
    total = 0.0
    for y in range(first, last):
        total = f32(total + column(pixels, width, col, y, channel))
    return f32(total / (last - first))


def round_half_away(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def main():
    data = open(sys.argv[1], "rb").read()
    width, height, target_width, target_height = struct.unpack_from("<4I", data)
    pixels = data[16:]
    assert len(pixels) == width * height * 4
    cols = entries(width, target_width)
    rows = entries(height, target_height)
    out = bytearray()
    for y in range(target_height):
        for x in range(target_width):
            for channel in range(4):
                v = round_half_away(value(pixels, width, rows[y], cols[x], channel))
                out.append(min(max(v, 0), 255))
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()

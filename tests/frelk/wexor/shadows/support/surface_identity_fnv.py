#!/usr/bin/env python3
"""FNV-1a 64 over a composition target's seven members, each widened to 64 bits and fed as eight
little-endian bytes, written without the renderer's code: the values PicaCompositionScheduleTest expects of
BuildPicaExtensionSurfaceIdentity. A hash of 0 becomes 1."""
import struct

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3

TARGETS = {
    "kTop": (2, 0x18300000, 0x18400000, 400, 240, 0, 3),
    "kBottom": (2, 0x18500000, 0x18600000, 320, 240, 0, 3),
    "kSide": (7, 0xFFFFFFFF, 0, 0xFFFF, 1, 0xFF, 0xFF),
}


def surface_hash(fields):
    h = BASIS
    for byte in b"".join(struct.pack("<Q", f) for f in fields):
        h = ((h ^ byte) * PRIME) & 0xFFFFFFFFFFFFFFFF
    return h or 1


for name, fields in TARGETS.items():
    print(f"{name}: 0x{surface_hash(fields):016x}")

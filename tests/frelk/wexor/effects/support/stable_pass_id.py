#!/usr/bin/env python3
"""Prints the stable extension pass ids the pass schedule tests expect, computed independently of the C++
code: FNV-1a over 64 bits with this renderer's offset basis (not the standard one)."""

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3


def stable_pass_id(name: bytes) -> int:
    if not name:
        return 0
    h = BASIS
    for byte in name:
        h = ((h ^ byte) * PRIME) % 2**64
    return h


for name in (b"", b"A", b"\xff", b"DirectionalShadowMap", b"PointShadowMap"):
    print(f"{name!r}: 0x{stable_pass_id(name):016x}")

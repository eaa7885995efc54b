#!/usr/bin/env python3
"""The caster stability trace's group signatures for the samples of ShadowCasterStabilityTraceTest:
SplitMix64-finalised draw identities, summed modulo 2**64, written independently of the C++ form."""
M = (1 << 64) - 1


def mix(v):
    z = (v + 0x9E3779B97F4A7C15) & M
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
    return z ^ (z >> 31)


# (draw identity, content identity, geometry version, pose key)
SAMPLES = [(0x1111, 0xAAAA, 7, 0x55), (0x2222, 0xBBBB, 8, 0x66), (0x3333, 0xCCCC, 9, 0x77)]

membership = sum(mix(d) for d, _, _, _ in SAMPLES) & M
version = sum(mix(d ^ mix(c)) for d, c, _, _ in SAMPLES) & M
geometry = sum(mix(d ^ mix(g ^ 0x6A09E667F3BCC909)) for d, _, g, _ in SAMPLES) & M
pose = sum(mix(d ^ mix(p ^ 0xBB67AE8584CAA73B)) for d, _, _, p in SAMPLES) & M
for name, value in (("membership", membership), ("version", version), ("geometry", geometry), ("pose", pose)):
    print(f"{name} 0x{value:016x}")

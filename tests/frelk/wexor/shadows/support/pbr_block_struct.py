#!/usr/bin/env python3
"""The 352-byte PBR material block of PicaPbrUniformsTest's material, packed with Python's struct module from
the layout alone (std140: five vec4 rows, a uvec4 of controls, the seam row, then the 256-byte lighting
program), without the renderer's code. Prints the block as the test's hex text, 32 bytes a line."""
import struct

# The material of the test: every parameter distinct, seam softening on, channels 63; maps 0b0101
# (normal and emissive); the lighting program's byte i is i.
base = (0.9, 0.8, 0.7)
emissive = (2.0, 3.0, 4.0)
normal_strength, convention = 1.5, -1.0
occlusion, roughness, metallic, minimum = 0.25, 0.75, 0.5, 0.125
glossiness, reflectance = 1.25, 1.5
specular, reflection = 0.5, 1.75
seam_strength, seam_width, seam_channels = 0.625, 0.0625, 63
preview, height_depth = 2, 0.03125
maps = 0b0101


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def unbits(u):
    return struct.unpack("<f", struct.pack("<I", u))[0]


channel_mask = (maps & 1) | (14 if maps & 2 else 0) | (((maps >> 2) & 3) << 4)
block = b"".join([
    struct.pack("<4f", *base, f32(f32(reflectance) * f32(0.04))),
    struct.pack("<4f", *emissive, f32(f32(normal_strength) * f32(convention))),
    struct.pack("<4f", occlusion, roughness, metallic, minimum),
    struct.pack("<4I", maps, bits(glossiness), preview, bits(height_depth)),
    struct.pack("<4f", specular, f32(f32(specular) * f32(reflection)), 0.0, 0.0),
    struct.pack("<2fI", seam_strength, seam_width, seam_channels & channel_mask) + struct.pack("<I", 0),
    bytes(range(256)),
])
assert len(block) == 352
for offset in range(0, len(block), 32):
    print('"' + block[offset:offset + 32].hex() + '"')

#!/usr/bin/env python3
"""Writes visual replay files with Python's struct module alone, as an oracle independent of the C++ codec.

One file per version letter ("version_<letter>.pvr": the same state as each version can hold it) and one
file per case of the decoder's check table ("accept_*.pvr" must decode, "reject_*.pvr" must not). The C++
test reads them back and checks the decoded values.

Usage: write_visual_replay_files.py OUTPUT_DIRECTORY
"""

import math
import os
import struct
import sys

VERSIONS = "123456789ABCDEFGHIJK"
BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def rank(letter):
    return VERSIONS.index(letter)


def canonical_hash(data):
    h = BASIS
    for b in data:
        h = ((h ^ b) * PRIME) & MASK
    return 1 if h <= 1 else h


class Out:
    def __init__(self, version, knobs):
        self.version = version
        self.knobs = knobs
        self.parts = []

    def at_least(self, letter):
        return rank(self.version) >= rank(letter)

    def put(self, fmt, *values):
        self.parts.append(struct.pack("<" + fmt, *values))

    def u8(self, v): self.put("B", v)
    def u16(self, v): self.put("H", v & 0xFFFF)
    def u32(self, v): self.put("I", v & 0xFFFFFFFF)
    def u64(self, v): self.put("Q", v & MASK)
    def f32(self, v): self.put("f", v)
    def f64(self, v): self.put("d", v)
    def blob(self, data): self.u32(len(data)); self.parts.append(bytes(data))

    def bytes(self):
        return b"".join(self.parts)

    # Remembers where the file is to be cut when the "cut" knob names this point (the first time only).
    def mark(self, name):
        if self.knobs.get("cut", (None, 0))[0] == name and not hasattr(self, "cut_at"):
            self.cut_at = len(self.bytes()) + self.knobs["cut"][1]


LUT = struct.pack("<6144I", *[(i * 7 + 1) & 0xFFFFFFFF for i in range(6144)])
LUT_HASH = canonical_hash(LUT)
TEXELS = bytes(i & 0xFF for i in range(256))  # an 8x8 RGBA8 base level


def texture_state(o, enabled, width, height, address, extended, mip_filter=None):
    o.u8(enabled); o.u16(width); o.u16(height); o.u32(address)
    o.u8(0); o.u8(0); o.u8(1); o.u8(2); o.u8(1); o.u8(0)  # format, type, wrap s, wrap t, min, mag linear
    if o.at_least("2"):
        o.u8(extended if mip_filter is None else mip_filter)
        o.u16(-256 if extended else 0); o.u8(0); o.u8(3 if extended else 0)


def draw_state(o):
    k = o.knobs
    o.u32(0x2000); o.u8(2)
    formats = [(3, 4, 0), (1, 2, 0)] + [(0, 1, 1)] * 14
    if "unused_components" in k:
        formats[15] = (0, k["unused_components"], 1)
    for fmt, comps, fixed in formats:
        o.u8(fmt); o.u8(comps); o.u8(fixed)
    for loader in range(12):
        o.u32(0); o.u32(0x2000 if loader == 0 else 0); o.u8(16 if loader == 0 else 0); o.u8(1 if loader == 0 else 0)
        o.parts.append(bytes(12))
    o.u8(0); o.u8(0); o.u32(0); o.u32(3); o.u32(0)
    texture_state(o, 1, 8, 8, 0x3000, 1)
    texture_state(o, 0, 0, 0, 0, 0)
    texture_state(o, 0, 0, 0, 0, 0)
    o.u8(0)
    o.u32(0x4000); o.u32(0x5000); o.u16(240); o.u16(400); o.u8(0); o.u8(3); o.u8(1); o.u8(1); o.u8(1)
    o.mark("viewport"); o.f32(120.0); o.f32(200.0); o.f32(-1.0); o.f32(0.0); o.u16(-1); o.u16(2); o.u8(1)
    o.u8(3); o.u16(1); o.u16(2); o.u16(3); o.u16(4)
    o.u8(2)
    o.u8(0); o.u8(0xF); o.u8(3); o.u8(1); o.u8(1); o.u8(5); o.u8(0); o.u8(1); o.u8(0); o.u8(0xFF); o.u8(0xFF)
    o.u8(0); o.u8(0); o.u8(0)
    o.u8(1); o.u8(0); o.u8(0); o.u8(6); o.u8(7); o.u8(1); o.u8(0)
    for _ in range(4):
        o.f32(0.25)
    o.u8(0); o.u16(0x10); o.u8(1); o.parts.append(bytes(range(16))); o.u16(3); o.u8(0)


def fragment_uniforms(o):
    blocks = [("1", 289), ("2", 4), ("5", 228), ("7", 4), ("A", 28), ("B", 68), ("C", 904)]
    word = 0
    for letter, count in blocks:
        if not o.at_least(letter):
            break
        for _ in range(count):
            o.u32(0x10000 + word)
            word += 1


def lighting_layout(o):
    o.u8(1)  # present
    o.u8(1); o.parts.append(bytes([2, 0, 0, 0, 0, 0, 0, 0]))
    for light in range(8):
        o.parts.append(bytes([1 if light == 0 else 0, 0, 0, 0, 0, 0, 1 if light == 0 else 0]))
    for sampler in range(7):
        o.u8(1 if sampler == 0 else 0); o.f32(2.0 if sampler == 0 else 1.0); o.u8(0 if sampler == 0 else 1)
    o.u8(1); o.u8(0); o.u8(0); o.u8(1); o.u8(1)
    o.parts.append(bytes([1, 0, 0, 0, 0, 0, 0]))


def snapshot_reference(o, index, define):
    o.u32(index)
    if define:
        define(o)


def point_lights(o):
    o.u32(2)
    for identity, packed in ((0xB1, 0x80000003), (0xB2, 3)):
        o.u64(identity); o.u32(packed)
        o.f32(1.0); o.f32(2.0); o.f32(3.0)
        o.f32(0.25); o.f32(0.5); o.f32(1.0)
        o.f32(5.0)


def directional_lights(o):
    o.u32(o.knobs.get("directional_count", 1))
    for _ in range(o.knobs.get("directional_count", 1)):
        o.u64(0xC1); o.f32(0.0); o.f32(0.0); o.f32(1.0); o.f32(1.0); o.f32(1.0); o.f32(1.0)
        if o.at_least("K"):
            o.u8(1)
    if o.at_least("K"):
        o.f32(1.0); o.f32(0.0); o.f32(0.0); o.u64(5); o.u64(0xCC); o.f32(0.5)


def plan(o, submission, frame_plan):
    k = o.knobs
    o.u64(submission); o.u32(0x1000); o.u32(5)
    if o.at_least("3"):
        o.parts.append(bytes([1, 0, 1, 0, 0, 0])); o.u8(5); o.u8(2); o.u8(1); o.u8(3); o.u32(0x80)
    if o.at_least("8"):
        lighting_layout(o)
    o.u64(0x1111); o.blob(b"")
    for i in range(401):
        o.u32(i)
    o.u64(0x2222); o.blob(b"void main() {}\n")
    fragment_uniforms(o)
    draw_state(o)
    bindings = k.get("bindings", 1)
    o.u32(bindings)
    for b in range(bindings):
        o.u8(b); o.u16(16); o.u8(0); o.blob(bytes(range(48))); o.u32(0x2000); o.u64(0x77); o.u8(1)
    o.u32(1)
    o.u8(0); o.u8(0); o.u8(3); o.u8(k.get("attribute_components", 4)); o.u16(0)
    o.blob(b""); o.u32(0); o.u64(0); o.u8(0); o.u8(0); o.u8(0); o.u32(-2); o.u32(3)
    o.u32(1)
    o.u8(0); texture_state(o, k.get("texture_enabled", 1), 8, 8, 0x3000, 1, k.get("texture_mip_filter"))
    if "texel_length" in k:
        o.u32(k["texel_length"]); o.parts.append(TEXELS)
    else:
        o.blob(TEXELS)
    o.mark("texels"); o.u64(0x99); o.u8(1)
    if o.at_least("E"):
        copies = k.get("copy_bytes")
        o.u32(0 if copies is None else 1)
        if copies is not None:
            o.u64(0x31); o.u64(40); o.u32(0x3000); o.u32(copies)
    o.u64(0x5555); o.u64(0x6666); o.u8(1)
    if o.at_least("4"):
        o.u8(1)
    if o.at_least("9"):
        o.u8(2); o.u8(1); o.u32(0x100); o.u32(7)
    if o.at_least("H"):
        o.u8(1)
    if o.at_least("J"):
        o.u8(1); o.u64(0x0001000200000000)
    if o.at_least("F"):
        kind, radius = k.get("native_light", (2, 4.0))
        o.u8(kind); o.u64(0xA1); o.f32(1.0); o.f32(2.0); o.f32(3.0)
        for _ in range(6):
            o.f32(0.5)
        o.f32(radius)
        for _ in range(2):
            o.u8(0); o.u64(0); o.parts.append(bytes(36)); o.f32(0.0)
    if o.at_least("G"):
        o.u8(1)
        for i in range(16):
            o.f32(1.0 if i % 5 == 0 else 0.0)
    if o.at_least("H"):
        index = k.get("frame_point_index", 1) if frame_plan else 1
        defines = index == 2 if frame_plan else True
        snapshot_reference(o, index, point_lights if defines else None)
    if o.at_least("I"):
        snapshot_reference(o, 0 if frame_plan else 1, None if frame_plan else directional_lights)
    if o.at_least("6"):
        o.u8(1); o.u64(k.get("plan_table_hash", LUT_HASH))


def transfer(o, completion, output_address):
    o.u64(completion); o.u64(40); o.u32(0x18000000); o.u32(0x1F000000)
    o.u32(0x18000000); o.u32(output_address); o.u32(0x00F00190); o.u32(0x00F00190); o.u32(0x1000); o.u8(1)
    if o.at_least("D"):
        o.u32(0x40)


def state(version, **knobs):
    o = Out(version, knobs)
    o.parts.append(knobs.get("magic", b"PVR" + version.encode()))
    if o.at_least("6"):
        tables = knobs.get("tables", [(LUT_HASH, LUT)])
        o.u32(len(tables))
        for table_hash, content in tables:
            o.u64(table_hash); o.parts.append(content)
    o.u64(knobs.get("sequence", 7))
    o.u32(1); plan(o, knobs.get("submission", 42), False)
    o.u32(1); o.u64(0); o.u64(41); o.u32(0x1F000000); o.u32(0x1F001000); o.u32(0); o.u16(0x201); o.u8(1); o.u8(4)
    o.u32(1); transfer(o, 12, 0x1F000000)
    o.u32(1); o.u64(1); o.u32(0x18000000); o.u64(9)
    residuals = knobs.get("residuals", [0.5, -0.0])
    o.u32(len(residuals))
    for r in residuals:
        o.f64(r)
    o.u8(0)  # no previous frame
    o.u8(1); o.u64(3); transfer(o, 13, 0x1F000000)
    o.u32(1); plan(o, 43, True); o.u32(1); o.u64(0xD1)
    o.u32(0); o.u32(0)
    o.u8(knobs.get("ready", 0))
    key = knobs.get("key", 0x1F000000)
    o.u32(1); o.u32(key); transfer(o, 14, knobs.get("key_output", key))
    o.u64(11); o.u64(0xABCDEF)
    if hasattr(o, "cut_at"):
        return o.bytes()[:o.cut_at]
    return o.bytes() + knobs.get("trailing", b"")


def cases():
    k = "K"
    yield "accept_k", state(k)
    yield "reject_magic", state(k, magic=b"PVXK")
    yield "reject_letter_0", state(k, magic=b"PVR0")
    yield "reject_letter_L", state(k, magic=b"PVRL")
    yield "reject_short", b"PVR"
    yield "reject_sequence_0", state(k, sequence=0)
    yield "accept_31_residuals", state(k, residuals=[0.25] * 31)
    yield "reject_32_residuals", state(k, residuals=[0.25] * 32)
    yield "reject_residual_minus_1", state(k, residuals=[-1.0])
    yield "reject_residual_infinity", state(k, residuals=[math.inf])
    yield "reject_residual_nan", state(k, residuals=[math.nan])
    yield "reject_ready_one_frame", state(k, ready=1)
    yield "reject_key_0", state(k, key=0, key_output=0)
    yield "reject_key_unlike_output", state(k, key=0x1F000000, key_output=0x1F100000)
    yield "reject_duplicate_table", state(k, tables=[(LUT_HASH, LUT), (LUT_HASH, LUT)])
    yield "reject_mismatching_table", state(k, tables=[(LUT_HASH ^ 1, LUT)], plan_table_hash=LUT_HASH ^ 1)
    yield "reject_unknown_table", state(k, plan_table_hash=LUT_HASH ^ 2)
    yield "reject_trailing_byte", state(k, trailing=b"\0")
    yield "accept_snapshot_index_new", state(k, frame_point_index=2)
    yield "reject_snapshot_index_skip", state(k, frame_point_index=3)
    yield "reject_native_light_kind2_radius0", state(k, native_light=(2, 0.0))
    yield "accept_native_light_kind1_radius0", state(k, native_light=(1, 0.0))
    yield "accept_16_bindings", state(k, bindings=16)
    yield "reject_17_bindings", state(k, bindings=17)
    yield "reject_attribute_0_components", state(k, attribute_components=0)
    yield "reject_attribute_5_components", state(k, attribute_components=5)
    yield "reject_unused_format_0_components", state(k, unused_components=0)
    yield "accept_copy_reference_exact", state(k, copy_bytes=len(TEXELS))
    yield "reject_copy_reference_long", state(k, copy_bytes=len(TEXELS) + 1)
    yield "reject_submission_0", state(k, submission=0)
    yield "reject_directional_count_0", state(k, directional_count=0)
    yield "reject_directional_count_3", state(k, directional_count=3)
    # The reader's edges inside a plan: a texel block that ends the file, a length above 64 MiB, flags
    # other than 0 or 1, and a float of three bytes.
    yield "reject_texels_end_the_file", state(k, cut=("texels", 0))
    yield "reject_texel_length_above_64_mib", state(k, texel_length=0x4000001)
    yield "reject_texture_enabled_2", state(k, texture_enabled=2)
    yield "reject_texture_mip_filter_2", state(k, texture_mip_filter=2)
    yield "reject_float_of_three_bytes", state(k, cut=("viewport", 3))


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    files = [("version_" + letter, state(letter)) for letter in VERSIONS] + list(cases())
    for name, data in files:
        with open(os.path.join(directory, name + ".pvr"), "wb") as f:
            f.write(data)
    print(f"wrote {len(files)} visual replay files to {directory}")


if __name__ == "__main__":
    main()

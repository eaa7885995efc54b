#!/usr/bin/env python3
"""Writes the binary32 bit pattern of every binary16 value, as Python's struct module decodes it.

The output is 65,536 little-endian 32-bit words, word i holding the float that half pattern i denotes.
"""
import struct
import sys


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: half_float_table.py OUTPUT", file=sys.stderr)
        return 2
    words = bytearray()
    for pattern in range(1 << 16):
        (value,) = struct.unpack("<e", struct.pack("<H", pattern))
        words += struct.pack("<f", value)
    with open(sys.argv[1], "wb") as output:
        output.write(words)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Decodes the compiled SMAA lookup text with Python's own base64 and zlib and compares it byte for byte
with what the generator script computes afresh.

Usage: check_smaa_lookup_payload.py <generator script> <generated source>
"""

import base64
import importlib.util
import re
import sys
import zlib


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    location = importlib.util.spec_from_file_location("smaa_lookup_textures", argv[1])
    generator = importlib.util.module_from_spec(location)
    location.loader.exec_module(generator)
    with open(argv[2], encoding="ascii") as source:
        text = "".join(re.findall(r'^\s*"([A-Za-z0-9+/=]*)"\s*$', source.read(), re.MULTILINE))
    compiled = zlib.decompress(base64.b64decode(text, validate=True))
    expected = generator.lookup_bytes()
    if len(compiled) != 362496:
        print(f"compiled lookups hold {len(compiled)} bytes, not 362496")
        return 1
    if compiled != expected:
        first = next(i for i in range(len(compiled)) if compiled[i] != expected[i])
        print(f"compiled lookups differ from the script's output first at byte {first}")
        return 1
    print("compiled lookups match the script's output")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Packs a folder of shader templates into a ".v2s" resource archive (a zip).

Every file becomes an entry under its path relative to the folder, as a binary "SHAD" resource of version 0:
the engine's 64-byte header (byte order, custom flag, two spare bytes, type code, version, id, zero padding)
followed by the file's bytes. The header travels with the file, so a load does not depend on init data the
caller passes. The archive is written to a temporary name beside the output and renamed over it.

Usage: pack_shader_archive.py OUTPUT.v2s FOLDER
"""

import os
import struct
import sys
import zipfile

HEADER_SIZE = 64
SHAD = (ord("S") << 24) | (ord("H") << 16) | (ord("A") << 8) | ord("D")


def header():
    head = struct.pack("<BBxxIIQ", 0, 0, SHAD, 0, 0)
    return head + b"\0" * (HEADER_SIZE - len(head))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    output, folder = sys.argv[1], sys.argv[2]
    paths = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            paths.append((os.path.relpath(full, folder).replace(os.sep, "/"), full))
    paths.sort()
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp-%d" % os.getpid()
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, full in paths:
            with open(full, "rb") as source:
                data = source.read()
            # Fixed timestamps keep the archive identical from build to build.
            info = zipfile.ZipInfo(entry, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, header() + data)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()

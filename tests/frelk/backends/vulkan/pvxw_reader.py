#!/usr/bin/env python3
"""Reads a renderer pipeline cache file ("PVXW") on its own, as a second implementation of the format.

Checks the magic, the format version, the payload size and the payload's FNV-1a 64 checksum (the
renderer's basis), and that a payload which is a Vulkan pipeline cache blob names the same device as the
file's header. Prints one line of key=value pairs and exits 0 when the file is sound, else prints the
reason and exits 1.
"""
import struct
import sys

FNV_BASIS = 0x14650FB0739D0383
FNV_PRIME = 0x100000001B3
HEADER_BYTES = 56


def fnv1a64(data):
    state = FNV_BASIS
    for byte in data:
        state = ((state ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return state


def read(path):
    with open(path, "rb") as stream:
        data = stream.read()
    if len(data) <= HEADER_BYTES:
        raise ValueError(f"{path}: {len(data)} bytes, no payload after the header")
    if data[:4] != b"PVXW":
        raise ValueError(f"{path}: magic {data[:4]!r}")
    version, header_version, vendor, device, driver = struct.unpack_from("<5I", data, 4)
    uuid = data[24:40]
    size, checksum = struct.unpack_from("<2Q", data, 40)
    payload = data[HEADER_BYTES:]
    if version != 2 or header_version != 1:
        raise ValueError(f"{path}: format version {version}, header version {header_version}")
    if size != len(payload):
        raise ValueError(f"{path}: payload size {size} but {len(payload)} bytes follow")
    if fnv1a64(payload) != checksum:
        raise ValueError(f"{path}: checksum {checksum:016x} does not match the payload")
    fields = {"vendor": f"{vendor:x}", "device": f"{device:x}", "driver": f"{driver:x}", "payload": str(size)}
    # A Vulkan pipeline cache blob starts with its own header (length 32 or more, version 1).
    if size >= 32:
        blob_length, blob_version, blob_vendor, blob_device = struct.unpack_from("<4I", payload, 0)
        if blob_version == 1 and blob_length >= 32:
            if (blob_vendor, blob_device, payload[16:32]) != (vendor, device, uuid):
                raise ValueError(f"{path}: the Vulkan blob names another device than the header")
            fields["blob"] = "vulkan"
    return fields


def main():
    if len(sys.argv) != 2:
        print("usage: pvxw_reader.py FILE", file=sys.stderr)
        return 2
    try:
        fields = read(sys.argv[1])
    except (OSError, ValueError, struct.error) as error:
        print(f"rejected: {error}")
        return 1
    print(" ".join(f"{key}={value}" for key, value in fields.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

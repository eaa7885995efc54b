#!/usr/bin/env python3
"""Checks scene environment files as written, with Python's own JSON reader: members of every object in
ascending byte order of their names, two spaces of indentation per level, one trailing newline, strings as
plain UTF-8, integers only for "version", "sceneId" and "id", and every other number written as the
shortest decimal that reads back as the same single-precision value, in floating-point form (45.0).

Usage: check_scene_environment_files.py [--contains TEXT]... FILE...
Exits 1 with one line per fault."""

import json
import re
import struct
import sys

INTEGER_MEMBERS = {"version", "sceneId", "id"}


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def shortest_single(value):
    """The shortest decimal that reads back as the float `value`, read as a double."""
    for digits in range(1, 10):
        text = "%.*g" % (digits, value)
        if single(float(text)) == value:
            return float(text)
    raise ValueError(value)


class Number:
    def __init__(self, text, integral):
        self.text = text
        self.integral = integral


def check_file(path, contains):
    faults = []
    raw = open(path, "rb").read()
    text = raw.decode("utf-8")
    if not text.endswith("}\n") or text.endswith("\n\n"):
        faults.append("does not end with one newline after the closing brace")
    for escape in re.findall(r"\\u([0-9a-fA-F]{4})", text):
        if int(escape, 16) >= 0x80:
            faults.append("escapes U+%s instead of writing UTF-8" % escape.upper())
    for wanted in contains:
        if wanted not in text:
            faults.append("does not contain %r" % wanted)

    def pairs(items):
        names = [name for name, _ in items]
        if names != sorted(names, key=lambda name: name.encode("utf-8")):
            faults.append("members out of order: %s" % names)
        return dict(items)

    document = json.loads(text, object_pairs_hook=pairs, parse_float=lambda t: Number(t, False),
                          parse_int=lambda t: Number(t, True))

    def walk(value, member):
        if isinstance(value, dict):
            for name, item in value.items():
                walk(item, name)
        elif isinstance(value, list):
            for item in value:
                walk(item, member)
        elif isinstance(value, Number):
            if value.integral != (member in INTEGER_MEMBERS):
                faults.append("%s is written as %s" % (member, value.text))
            elif not value.integral:
                written = float(value.text)
                if shortest_single(single(written)) != written:
                    faults.append("%s is written as %s, not its float's shortest decimal" % (member, value.text))

    walk(document, None)

    depth = 0
    for number, line in enumerate(text.split("\n")[:-1], start=1):
        stripped = line.lstrip(" ")
        closes = stripped[:1] in ("]", "}")
        expected = 2 * (depth - 1 if closes else depth)
        if len(line) - len(stripped) != expected:
            faults.append("line %d is indented by %d, not %d" % (number, len(line) - len(stripped), expected))
        in_string = escaped = False
        for character in stripped:
            if in_string:
                if escaped:
                    escaped = False
                elif character == "\\":
                    escaped = True
                elif character == '"':
                    in_string = False
            elif character == '"':
                in_string = True
            elif character in "[{":
                depth += 1
            elif character in "]}":
                depth -= 1
    return ["%s: %s" % (path, fault) for fault in faults]


def main(arguments):
    contains = []
    files = []
    while arguments:
        argument = arguments.pop(0)
        if argument == "--contains":
            contains.append(arguments.pop(0))
        else:
            files.append(argument)
    faults = []
    for path in files:
        faults.extend(check_file(path, contains))
    for fault in faults:
        print(fault)
    return 1 if faults or not files else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Checks an environment group listing as written, with Python's own JSON reader: members of every object
in ascending order of their names, the document's and every entry's and room's members with their JSON
types, the optional members only where they may stand, rooms ascending, and "firstRoomGroup" and "mixed"
as the rooms give them.

Usage: check_environment_groups.py FILE
Exits 1 with one line per fault."""

import json
import sys

GROUPS = {"indoor", "outdoor-time-flows", "outdoor-time-at-entry", "outdoor-fixed-time"}


def ordered_pairs(faults):
    def hook(pairs):
        names = [name for name, _ in pairs]
        if names != sorted(names):
            faults.append("members out of order: %s" % names)
        return dict(pairs)
    return hook


def is_unsigned(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def check(document):
    faults = []
    if set(document) != {"schema", "version", "gameBooted", "entries"}:
        faults.append("document members %s" % sorted(document))
    if document.get("schema") != "kestrowe.environment-groups":
        faults.append("schema %r" % document.get("schema"))
    if document.get("version") != 1 or isinstance(document.get("version"), bool):
        faults.append("version %r" % document.get("version"))
    if document.get("gameBooted") is not False:
        faults.append("gameBooted %r" % document.get("gameBooted"))
    keys = []
    for entry in document.get("entries", []):
        required = {"scene", "variant", "setup", "policy", "rooms", "firstRoomGroup", "mixed"}
        if not required <= set(entry) or set(entry) - required - {"sceneId"}:
            faults.append("entry members %s" % sorted(entry))
            continue
        name = "%s/%s/%s" % (entry["scene"], entry["variant"], entry["setup"])
        if entry["variant"] not in ("standard", "kelvane") or not isinstance(entry["scene"], str):
            faults.append("%s: scene or variant" % name)
        if not is_unsigned(entry["setup"]) or entry["setup"] > 16:
            faults.append("%s: setup" % name)
        if entry["policy"] != "first-installed-room-per-visit":
            faults.append("%s: policy" % name)
        if "sceneId" in entry and (not is_unsigned(entry["sceneId"]) or entry["sceneId"] > 0xFFFF):
            faults.append("%s: sceneId" % name)
        keys.append(((entry["scene"] + ("_dd" if entry["variant"] == "kelvane" else "")).encode(), entry["setup"]))
        rooms = entry["rooms"]
        if not rooms:
            faults.append("%s: no rooms" % name)
            continue
        for room in rooms:
            if not {"room", "file", "group"} <= set(room) or set(room) - {"room", "file", "group", "hour", "minute",
                                                                           "speed"}:
                faults.append("%s: room members %s" % (name, sorted(room)))
                continue
            if not is_unsigned(room["room"]) or not isinstance(room["file"], str):
                faults.append("%s: room or file" % name)
            if room["group"] is not None and room["group"] not in GROUPS:
                faults.append("%s: group %r" % (name, room["group"]))
            for member in ("hour", "minute", "speed"):
                if member in room and (not is_unsigned(room[member]) or room[member] > 255):
                    faults.append("%s: %s" % (name, member))
        numbers = [room["room"] for room in rooms]
        if numbers != sorted(numbers):
            faults.append("%s: rooms out of order" % name)
        if entry["firstRoomGroup"] != rooms[0]["group"]:
            faults.append("%s: firstRoomGroup" % name)
        if entry["mixed"] is not any(room["group"] != rooms[0]["group"] for room in rooms):
            faults.append("%s: mixed" % name)
    if keys != sorted(keys):
        faults.append("entries out of key order")
    return faults


def main():
    faults = []
    with open(sys.argv[1], encoding="utf-8") as stream:
        document = json.load(stream, object_pairs_hook=ordered_pairs(faults))
    faults += check(document)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

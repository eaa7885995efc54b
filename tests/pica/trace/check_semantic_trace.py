#!/usr/bin/env python3
"""Checks a PICA semantic trace with Python's own JSON reader: every line is one object that ends with a
single line feed, re-serialising it with sorted keys and compact separators gives the line byte for byte,
every event carries the format string, and the event ids run 1..n."""

import json
import sys


def main(path):
    with open(path, "rb") as handle:
        data = handle.read()
    if not data.endswith(b"\n"):
        return "the file does not end with a line feed"
    lines = data[:-1].split(b"\n")
    kinds = set()
    for number, raw in enumerate(lines, start=1):
        line = raw.decode("utf-8")
        event = json.loads(line)
        again = json.dumps(event, sort_keys=True, separators=(",", ":"), ensure_ascii=False, allow_nan=False)
        if again != line:
            return f"line {number} is not in canonical form:\n{line}\n{again}"
        if event.get("format") != "wexor_pica_semantic_trace_v1":
            return f"line {number} has no format"
        if event.get("event_id") != number:
            return f"line {number} has event id {event.get('event_id')}"
        kinds.add(event["event"])
    expected = {"session_begin", "memory_fill", "display_transfer", "presentation_selection", "shader_source",
                "draw", "frame_boundary", "session_end"}
    if kinds != expected:
        return f"event kinds {sorted(kinds)}"
    return None


if __name__ == "__main__":
    failure = main(sys.argv[1])
    if failure:
        print(failure)
        sys.exit(1)
    print(f"ok: {sys.argv[1]}")

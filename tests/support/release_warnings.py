#!/usr/bin/env python3
"""Compiles sources as the release preset does and fails on any compiler warning.

Some warnings (-Wstringop-overflow among them) come only from the optimiser's passes, so the dev build
(-O1 with sanitizers) never shows them. This takes each source's command from the build's
compile_commands.json, compiles it with the release preset's optimisation (-O2, NDEBUG) and without the
sanitizers, and prints every warning. A source compiled in a unity batch has no command of its own: it is
compiled alone with its batch's command.

usage: release_warnings.py <compile_commands.json> <source>...
"""
import json
import os
import shlex
import subprocess
import sys


def release_command(entry):
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    kept = []
    skip_next = False
    for argument in arguments:
        if skip_next:
            skip_next = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if argument.startswith("-fsanitize") or argument.startswith("-fno-sanitize") or argument in ("-MD", "-MMD"):
            continue
        if argument.startswith("-O"):
            argument = "-O2"
        kept.append(argument)
    return kept + ["-DNDEBUG", "-o", os.devnull]


def release_command_for(entry, source):
    """The release command of `entry`, compiling `source` in place of the entry's own file."""
    own = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    command = release_command(entry)
    return [source if os.path.realpath(os.path.join(entry["directory"], argument)) == own else argument
            for argument in command]


def unity_batches(entries):
    """Maps each source that a unity batch includes to the batch's entry."""
    batches = {}
    for entry in entries:
        batch = os.path.join(entry["directory"], entry["file"])
        if "/Unity/unity_" not in batch or not os.path.exists(batch):
            continue
        with open(batch, encoding="utf-8") as stream:
            for line in stream:
                if line.startswith("#include \""):
                    batches.setdefault(os.path.realpath(line.split('"')[1]), entry)
    return batches


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as stream:
        entries = json.load(stream)
    by_source = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        by_source.setdefault(path, entry)
    batches = unity_batches(entries)
    failed = False
    for source in sys.argv[2:]:
        entry = by_source.get(os.path.realpath(source)) or batches.get(os.path.realpath(source))
        if entry is None:
            print(f"{source}: not in {sys.argv[1]}", file=sys.stderr)
            failed = True
            continue
        result = subprocess.run(release_command_for(entry, os.path.realpath(source)), cwd=entry["directory"],
                                capture_output=True, text=True, timeout=600, check=False)
        if result.returncode != 0 or "warning:" in result.stderr:
            print(f"{source}: the release compile is not clean (status {result.returncode})\n{result.stderr}",
                  file=sys.stderr)
            failed = True
        else:
            print(f"{source}: no warnings at -O2")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

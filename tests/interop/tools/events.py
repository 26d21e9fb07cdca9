#!/usr/bin/env python3
"""Reads the JSON event lines that zadi-cli and the test peers print.

    events.py FILE [KEY=VALUE ...] [-f FIELD]

Prints FIELD (default "state") of every JSON object in FILE whose members equal all the
KEY=VALUE pairs (compared as text), one per line, in file order. Lines that are not JSON
objects are skipped; objects without FIELD print an empty line.
"""
import json
import sys


def main(argv):
    args = argv[1:]
    field = "state"
    if len(args) >= 2 and args[-2] == "-f":
        field = args[-1]
        args = args[:-2]
    if not args or any("=" not in a for a in args[1:]):
        print("usage: events.py FILE [KEY=VALUE ...] [-f FIELD]", file=sys.stderr)
        return 2
    wanted = [a.split("=", 1) for a in args[1:]]
    try:
        with open(args[0], encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError as error:
        print(f"events.py: {error}", file=sys.stderr)
        return 2
    for line in lines:
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if not isinstance(event, dict):
            continue
        if all(key in event and as_text(event[key]) == value for key, value in wanted):
            print(as_text(event.get(field, "")))
    return 0


def as_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return value if isinstance(value, str) else json.dumps(value)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

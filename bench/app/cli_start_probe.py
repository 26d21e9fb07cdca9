#!/usr/bin/env python3
"""Starts zadi-cli once and measures its way to the first REGISTER, as the PBX sees it.

Prints one JSON object: milliseconds from the start of the process to the first REGISTER the
PBX received and to the registration, processor time and shared libraries mapped at the first
REGISTER, threads and resident memory once registered and settled.

  cli_start_probe.py --kamailio-log FILE [--settle SECONDS] -- ZADI_CLI ARGS...
"""
import argparse
import json
import subprocess
import sys
import time

from phone_probe import TICKS, LogFollower, cpu_ticks, memory, stop


def libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split()[-1] for line in f if ".so" in line.split()[-1]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kamailio-log", required=True)
    ap.add_argument("--settle", type=float, default=2.0)
    ap.add_argument("--timeout", type=float, default=20.0)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    pbx = LogFollower(args.kamailio_log)
    pbx.start()
    started = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    registered = r"FIX: REGISTER \d+ contact=.* expires=(?!0\b)"
    deadline = started + args.timeout
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            ticks, mapped = cpu_ticks(proc.pid), libraries(proc.pid)
        except OSError:
            break
        first = pbx.first(r"FIX: recv REGISTER", after=started)
        if first and "first_register_ms" not in result:
            result.update(first_register_ms=round((first - started) * 1000, 1),
                          cpu_ms_at_first_register=ticks * 1000 // TICKS,
                          libraries_at_first_register=len(mapped))
        done = pbx.first(registered, after=started)
        if done:
            result["registered_ms"] = round((done - started) * 1000, 1)
            break
        time.sleep(0.002)
    if "registered_ms" not in result:
        result["failed"] = "not registered" if proc.poll() is None else f"exited {proc.returncode}"
    else:
        time.sleep(args.settle)
        rollup, _ = memory(proc.pid)
        result.update(idle_rss_mb=round(rollup.get("Rss", 0) / 1024, 1),
                      libraries_idle=len(libraries(proc.pid)))
    stop(proc)
    pbx.stopped = True
    print(json.dumps(result))
    return 0 if "failed" not in result else 1


if __name__ == "__main__":
    sys.exit(main())

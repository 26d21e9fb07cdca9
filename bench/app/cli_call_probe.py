#!/usr/bin/env python3
"""Measures running phones from /proc over a window: CPU of each process named (% of a core),
memory and threads of the phones, and the memory of the first phone split by mapping. Memory:
resident (rss), proportional (pss: shared pages divided among the processes that map them) and
anonymous (anon: the process's own pages; the rest of rss is mapped files, mostly libraries).
Prints one JSON object whose keys start with PREFIX.

  cli_call_probe.py --prefix PREFIX --measure SECONDS --phones NAME... -- NAME=PID...

Every NAME=PID is measured for CPU; the NAMEs given with --phones also for memory
(smaps_rollup) and threads. NAME=PID,PID... sums the CPU of several processes (a sound server
made of more than one, as PipeWire's is).
"""
import argparse
import json
import os
import sys
import time

from phone_probe import TICKS, cpu_ticks, memory


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", default="")
    ap.add_argument("--measure", type=float, default=30.0)
    ap.add_argument("--phones", nargs="+", required=True)
    ap.add_argument("pids", nargs="+")
    args = ap.parse_args()
    groups = {name: [int(p) for p in pids.split(",")]
              for name, pids in (p.split("=", 1) for p in args.pids if p != "--")}
    pids = {name: group[0] for name, group in groups.items()}
    before = {k: sum(cpu_ticks(p) for p in group) for k, group in groups.items()}
    t0 = time.monotonic()
    time.sleep(args.measure)
    after = {k: sum(cpu_ticks(p) for p in group) for k, group in groups.items()}
    seconds = time.monotonic() - t0
    out = {}
    for name, pid in pids.items():
        out[f"{args.prefix}{name}_cpu_percent"] = round(100.0 * (after[name] - before[name]) / TICKS / seconds, 2)
    for name in args.phones:
        rollup, split = memory(pids[name])
        for key in ("Rss", "Pss", "Anonymous"):
            label = {"Anonymous": "anon"}.get(key, key.lower())
            out[f"{args.prefix}{name}_{label}_mb"] = round(rollup.get(key, 0) / 1024, 1)
        out[f"{args.prefix}{name}_threads"] = len(os.listdir(f"/proc/{pids[name]}/task"))
        if name == args.phones[0]:
            out[f"{args.prefix}memory_by_mapping"] = split
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())

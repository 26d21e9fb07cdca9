#!/usr/bin/env python3
"""Medians (and min-max) of the figures of several runs kept as JSON lines by the whole-program
benchmarks; with the memory split by mapping and the threads of the last run."""
import json
import statistics
import sys

FIGURES = ["first_frame_ms", "first_register_ms", "registered_ms", "all_registered_ms", "cpu_ms_at_first_frame",
           "cpu_ms_at_first_register", "libraries_at_first_register",
           "idle_rss_mb", "libraries_idle", "idle_cpu_percent",
           "rss_mb", "pss_mb", "anon_mb", "call_to_session_ms", "call_to_offer_ms",
           "call_to_invite_ms", "call_to_answer_ms",
           "call_to_audio_ms",
           "phone_cpu_percent", "phone_sound_cpu_percent", "peer_cpu_percent",
           "peer_sound_cpu_percent", "phone_rss_in_call_mb"]


def main(path):
    runs = [json.loads(l) for l in open(path) if l.strip()]
    if not runs:
        print("no runs")
        return 1
    print(f"{len(runs)} runs")
    for name in FIGURES:
        values = [r[name] for r in runs if r.get(name) is not None]
        if values:
            print(f"  {name:24s} median {statistics.median(values):9.2f}   "
                  f"min {min(values):9.2f}   max {max(values):9.2f}")
    pairs = [(r["phone_cpu_percent"] + r["phone_sound_cpu_percent"],
              r["peer_cpu_percent"] + r["peer_sound_cpu_percent"]) for r in runs
             if r.get("phone_cpu_percent") is not None and r.get("peer_cpu_percent")]
    if pairs:
        ratios = [a / b for a, b in pairs if b > 0]
        print(f"  phone+sound / peer+sound  median {statistics.median(ratios):9.2f}   "
              f"min {min(ratios):9.2f}   max {max(ratios):9.2f}")
    last = runs[-1]
    if "memory_by_mapping" in last:
        print("  memory of the last run by mapping (MB):      rss     pss    anon")
        for name, m in last["memory_by_mapping"].items():
            print(f"    {name:38s} {m['rss_kb'] / 1024:7.1f} {m['pss_kb'] / 1024:7.1f} "
                  f"{m['anon_kb'] / 1024:7.1f}")
    for key in ("threads", "idle_cpu_by_thread_ms", "phone_cpu_percent_by_thread"):
        if key in last:
            print(f"  {key}: {json.dumps(last[key])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

#!/usr/bin/env python3
"""Medians (and min-max) of the figures of several runs kept as JSON lines by the whole-program
benchmarks; with the memory split by mapping and the threads of the last run. A run that names
its far-end set-ups ("setups") has each call figure and ratio once per set-up, keyed with the
set-up's name as prefix. With ten values or more a figure also shows its 95th percentile."""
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
           "peer_sound_cpu_percent", "phone_rss_in_call_mb",
           "idle_phone_rss_mb", "idle_peer_rss_mb", "idle_phone_pss_mb", "idle_peer_pss_mb",
           "idle_phone_anon_mb", "idle_peer_anon_mb", "idle_phone_threads", "idle_peer_threads",
           "idle_phone_cpu_percent", "idle_peer_cpu_percent",
           "phone_rss_mb", "peer_rss_mb", "phone_pss_mb", "peer_pss_mb", "phone_anon_mb",
           "peer_anon_mb", "phone_threads", "peer_threads",
           "idle_peer_alsa_rss_mb", "idle_peer_alsa_pss_mb", "idle_peer_alsa_cpu_percent",
           "zadi_mouth_to_ear_ms", "zadi_mouth_to_ear_p95_ms", "zadi_mouth_to_ear_count",
           "baresip_mouth_to_ear_ms", "baresip_mouth_to_ear_p95_ms", "baresip_mouth_to_ear_count",
           *(f"{b}{d}{n}" for d in ("", "incoming_") for b in ("", "baseline_")
             for n in ("call_to_stream_ms", "call_to_audio_ms", "confirmed_to_audio_ms",
                       "call_to_heard_ms", "confirmed_to_heard_ms"))]
# figures measured once per far-end set-up
PER_SETUP = ["phone_cpu_percent", "phone_sound_cpu_percent", "peer_cpu_percent",
             "peer_sound_cpu_percent", "phone_rss_mb", "peer_rss_mb", "phone_pss_mb", "peer_pss_mb",
             "phone_anon_mb", "peer_anon_mb", "phone_threads", "peer_threads"]

# figure of the program / the same figure of the far end, in the same run
RATIOS = [("phone+sound / peer+sound", ("phone_cpu_percent", "phone_sound_cpu_percent"),
           ("peer_cpu_percent", "peer_sound_cpu_percent")),
          ("phone / peer, process alone", ("phone_cpu_percent",), ("peer_cpu_percent",)),
          ("idle memory phone / peer", ("idle_phone_rss_mb",), ("idle_peer_rss_mb",)),
          ("call memory phone / peer", ("phone_rss_mb",), ("peer_rss_mb",)),
          ("idle pss phone / peer", ("idle_phone_pss_mb",), ("idle_peer_pss_mb",)),
          ("call pss phone / peer", ("phone_pss_mb",), ("peer_pss_mb",))]
IDLE_RATIOS = [("idle memory phone / alsa peer", ("idle_phone_rss_mb",), ("idle_peer_alsa_rss_mb",)),
               ("idle pss phone / alsa peer", ("idle_phone_pss_mb",), ("idle_peer_alsa_pss_mb",))]


def percentile95(values):
    ordered = sorted(values)
    return ordered[int(0.95 * (len(ordered) - 1))]


def line(label, values):
    text = (f"  {label:27s} median {statistics.median(values):9.2f}   "
            f"min {min(values):9.2f}   max {max(values):9.2f}")
    if len(values) >= 10:
        text += f"   p95 {percentile95(values):9.2f}"
    print(text)


def figures_and_ratios(runs):
    """The figure names and ratios of these runs: per set-up when they name set-ups."""
    setups = runs[0].get("setups")
    if not setups:
        return list(dict.fromkeys(FIGURES)), RATIOS + IDLE_RATIOS
    names = [n for n in FIGURES if n not in PER_SETUP]
    names += [f"{s}_{n}" for s in setups for n in PER_SETUP]
    ratios = [(f"{s}: {label}", tuple(f"{s}_{k}" if k in PER_SETUP else k for k in top),
               tuple(f"{s}_{k}" if k in PER_SETUP else k for k in bottom))
              for s in setups for label, top, bottom in RATIOS]
    return names, ratios + IDLE_RATIOS


def main(path):
    runs = [json.loads(l) for l in open(path) if l.strip()]
    if not runs:
        print("no runs")
        return 1
    print(f"{len(runs)} runs")
    names, ratio_list = figures_and_ratios(runs)
    for name in names:
        values = [r[name] for r in runs if r.get(name) is not None]
        if values:
            line(name, values)
    loads = [float(r["load"]) for r in runs if "load" in r]
    if loads:
        line("load average (1 min)", loads)
    for label, top, bottom in ratio_list:
        ratios = [sum(r[k] for k in top) / sum(r[k] for k in bottom) for r in runs
                  if all(r.get(k) is not None for k in top + bottom) and sum(r[k] for k in bottom) > 0]
        if ratios:
            line(label, ratios)
    last = next((r for r in reversed(runs) if "memory_by_mapping" in r or "threads" in r
                 or any(k.endswith("memory_by_mapping") for k in r)), runs[-1])
    for key in ("idle_memory_by_mapping", "memory_by_mapping",
                *(f"{s}_memory_by_mapping" for s in last.get("setups", []))):
        if key not in last:
            continue
        print(f"  {key} of the last run (MB):{'':10s}rss     pss    anon")
        for name, m in last[key].items():
            print(f"    {name:38s} {m['rss_kb'] / 1024:7.1f} {m['pss_kb'] / 1024:7.1f} "
                  f"{m['anon_kb'] / 1024:7.1f}")
    for key in ("threads", "idle_cpu_by_thread_ms", "phone_cpu_percent_by_thread"):
        if key in last:
            print(f"  {key}: {json.dumps(last[key])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

#!/usr/bin/env python3
"""Mouth-to-ear delay of a call between two phones, measured from outside: the caller's
microphone is fed short tone bursts, and the probe records on one clock (CLOCK_MONOTONIC) what
enters the caller's microphone (the monitor of the null sink that feeds it) and what the callee's
speaker plays (the monitor of its null sink), each on its own sound server. Each burst's onset at
the microphone is paired with the next onset at the speaker; the delays' median, 95th
percentile and count are printed as one JSON object whose keys start with PREFIX.

  latency_probe.py --prefix PREFIX --mouth SERVER DEVICE --ear SERVER DEVICE --seconds S

Both monitors are read the same way (5 ms fragments), so their own capture delay cancels out;
an onset is the first 2.5 ms window above -30 dBFS after at least 200 ms below it.
"""
import argparse
import json
import statistics
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

RATE = 16000
WINDOW = RATE // 400  # 2.5 ms
THRESHOLD = (32768 * 10 ** (-30 / 20)) ** 2
QUIET_WINDOWS = 80  # 200 ms


class Recorder(threading.Thread):
    """Records one device of one sound server and keeps the onsets it finds (seconds)."""

    def __init__(self, server, device, clock):
        super().__init__(daemon=True)
        self.pipeline = Gst.parse_launch(
            f"pulsesrc server={server} device={device} buffer-time=20000 latency-time=5000 ! "
            f"audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate={RATE} ! "
            "appsink name=out sync=false max-buffers=400 drop=false")
        self.pipeline.use_clock(clock)
        self.sink = self.pipeline.get_by_name("out")
        self.onsets = []
        self.quiet = 0
        self.pending = b""
        self.at = None
        self.running = True

    def run(self):
        self.pipeline.set_state(Gst.State.PLAYING)
        while self.running:
            sample = self.sink.emit("try-pull-sample", Gst.SECOND // 10)
            if sample is None:
                continue
            buf = sample.get_buffer()
            ok, info = buf.map(Gst.MapFlags.READ)
            data = bytes(info.data)
            buf.unmap(info)
            if self.at is None:
                self.at = (buf.pts + self.pipeline.get_base_time()) / 1e9
            self.feed(data)
        self.pipeline.set_state(Gst.State.NULL)

    def feed(self, data):
        self.pending += data
        while len(self.pending) >= 2 * WINDOW:
            window, self.pending = self.pending[:2 * WINDOW], self.pending[2 * WINDOW:]
            samples = memoryview(window).cast("h")
            loud = sum(s * s for s in samples) / len(samples) > THRESHOLD
            if loud and self.quiet >= QUIET_WINDOWS:
                self.onsets.append(self.at)
            self.quiet = 0 if loud else self.quiet + 1
            self.at += WINDOW / RATE


def pair(mouth, ear, longest=1.0):
    """Each mouth onset with the first ear onset after it, within `longest` seconds."""
    delays = []
    for m in mouth:
        later = [e for e in ear if m < e < m + longest]
        if later:
            delays.append(later[0] - m)
    return delays


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", default="")
    ap.add_argument("--mouth", nargs=2, required=True, metavar=("SERVER", "DEVICE"))
    ap.add_argument("--ear", nargs=2, required=True, metavar=("SERVER", "DEVICE"))
    ap.add_argument("--seconds", type=float, default=15.0)
    args = ap.parse_args()
    Gst.init(None)
    clock = Gst.SystemClock.obtain()
    mouth, ear = Recorder(*args.mouth, clock), Recorder(*args.ear, clock)
    mouth.start()
    ear.start()
    time.sleep(args.seconds)
    mouth.running = ear.running = False
    mouth.join(2)
    ear.join(2)
    delays = sorted(1e3 * d for d in pair(mouth.onsets, ear.onsets))
    out = {f"{args.prefix}mouth_to_ear_count": len(delays)}
    if delays:
        out[f"{args.prefix}mouth_to_ear_ms"] = round(statistics.median(delays), 1)
        out[f"{args.prefix}mouth_to_ear_p95_ms"] = round(delays[int(0.95 * (len(delays) - 1))], 1)
    print(json.dumps(out))
    return 0 if delays else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Exits 0 once a tone dominates a sound device (a sink's monitor), 1 if it does not within a
time: tells a benchmark that its call carries the far end's audio.

  hears_tone.py DEVICE HZ SECONDS
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_probe import Monitor  # noqa: E402


def main():
    device, tone, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    monitor = Monitor(device, tone)
    monitor.start()
    monitor.arm(time.monotonic())
    deadline = time.monotonic() + seconds
    while monitor.onset is None and time.monotonic() < deadline:
        time.sleep(0.05)
    return 0 if monitor.onset is not None else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""One call's time to the far end's first audio, measured from outside: runs COMMAND (a
`zadi-cli call`, or a `zadi-cli answer` with --dial), stamps its JSON lines as they arrive on
CLOCK_MONOTONIC, records DEVICE (zadi-cli's speaker monitor) on the same clock, and finds the
first 10 ms block where the far end's tone dominates. With --dial, DIAL (a shell command that
makes the far end call) runs once zadi-cli is registered. Prints one JSON object, each key
starting with PREFIX: from the call's first event (an outgoing call's "connecting", the INVITE
handed to the transport; an incoming call's first event, once its INVITE is read) and from
"confirmed" to that block, and from the first event to "stream" (the media connected: ICE, DTLS
and the far end's certificate checked).

With --far SERVER DEVICE HZ it also finds the first block of zadi-cli's own tone HZ at the far
end's speaker (DEVICE of the sound server SERVER): when the far end first hears zadi-cli.

  first_audio_probe.py [--prefix P] --monitor DEVICE --tone HZ [--far SERVER DEVICE HZ]
                       [--wait S] [--dial DIAL] -- COMMAND...
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_probe import Monitor  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", default="")
    ap.add_argument("--monitor", required=True)
    ap.add_argument("--tone", type=float, required=True)
    ap.add_argument("--wait", type=float, default=8.0)
    ap.add_argument("--dial")
    ap.add_argument("--far", nargs=3, metavar=("SERVER", "DEVICE", "HZ"))
    ap.add_argument("command", nargs="+")
    args = ap.parse_args()
    monitor = Monitor(args.monitor, args.tone)
    monitor.start()
    far = None
    if args.far:
        far = Monitor(f"{args.far[1]} server={args.far[0]}", float(args.far[2]))
        far.start()
    time.sleep(0.3)
    moments = {}
    process = subprocess.Popen(args.command, stdout=subprocess.PIPE, text=True)

    def follow():
        for line in process.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            now = time.monotonic()
            if event.get("event") == "registration" and event.get("state") == "registered" \
                    and args.dial and "dialled" not in moments:
                moments["dialled"] = now
                subprocess.run(["bash", "-c", args.dial], check=False)
            if event.get("event") != "call":
                continue
            if "call" not in moments:
                moments["call"] = now
                monitor.arm(now)
                if far:
                    far.arm(now)
            moments.setdefault(event.get("state"), now)

    reader = threading.Thread(target=follow, daemon=True)
    reader.start()
    deadline = time.monotonic() + args.wait
    def waiting():
        return monitor.onset is None or (far is not None and far.onset is None)

    while waiting() and time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.02)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
    p = args.prefix
    out = {f"{p}heard": monitor.onset is not None}
    for state in ("call", "confirmed"):
        if monitor.onset is not None and state in moments:
            out[f"{p}{state}_to_audio_ms"] = round(1e3 * (monitor.onset - moments[state]), 1)
    for state in ("call", "confirmed"):
        if far is not None and far.onset is not None and state in moments:
            out[f"{p}{state}_to_heard_ms"] = round(1e3 * (far.onset - moments[state]), 1)
    if "call" in moments and "stream" in moments:
        out[f"{p}call_to_stream_ms"] = round(1e3 * (moments["stream"] - moments["call"]), 1)
    print(json.dumps(out))
    return 0 if monitor.onset is not None else 1


if __name__ == "__main__":
    sys.exit(main())

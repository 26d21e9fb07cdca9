#!/usr/bin/env python3
"""Calls from the running program to a far end that answers with a tone, and measures the call
from outside: milliseconds from the call being asked for to the INVITE at the PBX, to the far
end's 200 at the PBX and to the far end's tone at the program's speaker; then CPU over the call
of the program (and of each of its threads), its sound server, the far end and the far end's
sound server; the program's resident memory in the call. Hangs up and repeats; the first call is
a warm-up that is not counted. One JSON line per counted call.

  call_probe.py --pbx-log FILE --phone-log FILE --monitor DEVICE --tone HZ
                --pids phone=PID NAME=PID... --runs N --measure SECONDS --socket PATH --link LINK
                --hangup-ctrl HOST:PORT

The program's log (its stderr) splits the time before the INVITE: its line for the call's
start ("call initiation") comes once the call's media session exists, its line "connecting"
once the offer is made and the INVITE sent.

The call is asked for as the desktop asks a running program: the link in one message on the
program's single-instance socket (a 4-byte big-endian length, then the UTF-8 text), which is
what a click on a tel: or sip: link hands it.

The far end hangs up on a command sent to its control socket (baresip's ctrl_tcp: a netstring
with {"command":"hangup"}).

The monitor of the program's speaker is recorded by GStreamer on the system clock
(CLOCK_MONOTONIC), so its samples compare with the moment the call command was started.
The error of the onset is about one analysis block (10 ms) plus the sound server's capture
latency (set to 5 ms).
"""
import argparse
import json
import math
import os
import socket
import struct
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from phone_probe import LogFollower, cpu_ticks, thread_ticks, TICKS  # noqa: E402

RATE = 16000
BLOCK = RATE // 100  # 10 ms


class Monitor(threading.Thread):
    """Records a sink monitor; finds the first 10 ms block where `tone` dominates."""

    def __init__(self, device, tone):
        super().__init__(daemon=True)
        Gst.init(None)
        self.pipeline = Gst.parse_launch(
            f"pulsesrc device={device} buffer-time=20000 latency-time=5000 do-timestamp=false ! "
            f"audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate={RATE} ! "
            "appsink name=out sync=false max-buffers=200 drop=false")
        self.pipeline.use_clock(Gst.SystemClock.obtain())
        self.sink = self.pipeline.get_by_name("out")
        self.tone = tone
        self.armed_after = None
        self.onset = None
        self.lock = threading.Lock()
        self.pending = b""
        self.pending_time = 0.0

    def arm(self, after):
        with self.lock:
            self.armed_after, self.onset, self.pending = after, None, b""

    def run(self):
        self.pipeline.set_state(Gst.State.PLAYING)
        while True:
            sample = self.sink.emit("try-pull-sample", Gst.SECOND)
            if sample is None:
                continue
            buf = sample.get_buffer()
            ok, info = buf.map(Gst.MapFlags.READ)
            data = bytes(info.data)
            buf.unmap(info)
            start = (buf.pts + self.pipeline.get_base_time()) / 1e9
            self.feed(start, data)

    def feed(self, start, data):
        with self.lock:
            if self.armed_after is None or self.onset is not None:
                return
            if not self.pending:
                self.pending_time = start
            self.pending += data
            while len(self.pending) >= 2 * BLOCK:
                block, self.pending = self.pending[:2 * BLOCK], self.pending[2 * BLOCK:]
                at = self.pending_time
                self.pending_time += BLOCK / RATE
                if at >= self.armed_after and self.dominant(block):
                    self.onset = at
                    return

    def dominant(self, block):
        samples = memoryview(block).cast("h")
        energy = sum(s * s for s in samples)
        if energy < len(samples) * 300.0 ** 2:  # about -40 dBFS
            return False
        w = 2 * math.pi * self.tone / RATE
        coeff = 2 * math.cos(w)
        s1 = s2 = 0.0
        for s in samples:
            s1, s2 = s + coeff * s1 - s2, s1
        power = (s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2 / len(samples)
        return power > 0.5 * energy


def group_ticks(pids):
    """CPU ticks of PID, or of PID,PID... together (a sound server of several processes)."""
    return sum(cpu_ticks(int(p)) for p in pids.split(","))


def rss_mb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Rss:"):
                return round(int(line.split()[1]) / 1024, 1)
    return None


def ask_for_call(path, link):
    text = link.encode()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        s.sendall(struct.pack(">I", len(text)) + text)


def hangup(address):
    host, port = address.rsplit(":", 1)
    body = json.dumps({"command": "hangup"}).encode()
    with socket.create_connection((host, int(port)), timeout=5) as s:
        s.sendall(str(len(body)).encode() + b":" + body + b",")
        try:
            s.recv(4096)
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pbx-log", required=True)
    ap.add_argument("--phone-log", required=True)
    ap.add_argument("--monitor", required=True)
    ap.add_argument("--tone", type=float, required=True)
    ap.add_argument("--pids", nargs="+", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--measure", type=float, default=30.0)
    ap.add_argument("--settle", type=float, default=3.0)
    ap.add_argument("--socket", required=True)
    ap.add_argument("--link", required=True)
    ap.add_argument("--hangup-ctrl", required=True)
    args = ap.parse_args()
    pids = dict(p.split("=", 1) for p in args.pids)
    pbx = LogFollower(args.pbx_log)
    pbx.start()
    phone_log = LogFollower(args.phone_log)
    phone_log.start()
    monitor = Monitor(args.monitor, args.tone)
    monitor.start()
    time.sleep(1.0)
    for run in range(args.runs + 1):
        asked = time.monotonic()
        monitor.arm(asked)
        ask_for_call(args.socket, args.link)
        deadline = asked + 15
        while monitor.onset is None and time.monotonic() < deadline:
            time.sleep(0.01)
        invite = pbx.first(r"FIX: recv INVITE", after=asked)
        answered = pbx.first(r"FIX: reply 200 .* for INVITE", after=asked)
        initiated = phone_log.first(r": call initiation \(local\)", after=asked)
        offered = phone_log.first(r": connecting \(local\)", after=asked)
        ms = lambda t: None if t is None else round((t - asked) * 1e3, 1)
        result = {"run": run, "call_to_session_ms": ms(initiated), "call_to_offer_ms": ms(offered),
                  "call_to_invite_ms": ms(invite), "call_to_answer_ms": ms(answered),
                  "call_to_audio_ms": ms(monitor.onset)}
        if monitor.onset is not None:
            time.sleep(args.settle)
            phone = int(pids["phone"])
            before = {k: group_ticks(p) for k, p in pids.items()}
            threads_before = thread_ticks(phone)
            t0 = time.monotonic()
            time.sleep(args.measure)
            after = {k: group_ticks(p) for k, p in pids.items()}
            threads_after = thread_ticks(phone)
            seconds = time.monotonic() - t0
            for k in pids:
                result[f"{k}_cpu_percent"] = round(100.0 * (after[k] - before[k]) / TICKS / seconds, 2)
            busy = {}
            for tid, (name, ticks) in threads_after.items():
                used = ticks - threads_before.get(tid, (name, 0))[1]
                busy[name] = busy.get(name, 0) + used
            result["phone_cpu_percent_by_thread"] = {
                k: round(100.0 * v / TICKS / seconds, 2)
                for k, v in sorted(busy.items(), key=lambda kv: -kv[1]) if v}
            result["phone_rss_in_call_mb"] = rss_mb(phone)
        hangup(args.hangup_ctrl)
        time.sleep(3.0)
        if run > 0:
            print(json.dumps(result), flush=True)
        elif monitor.onset is None:
            print(json.dumps(result), flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Starts the program once and measures it from outside, as a user's desktop would see it.

Prints one JSON object: milliseconds from the start of the process to its first frame on the
screen, to the first REGISTER the PBX received and to the last of the accounts' registrations;
then, once registered and settled, resident and proportional memory (with where it lies: GL
driver, Qt, GStreamer, fonts, anonymous memory), threads, and CPU over the idle period.

  phone_probe.py --kamailio-log FILE --accounts N [--idle SECONDS] [--settle SECONDS]
                 [--screenshot FILE] -- PROGRAM ARGS...

The first frame comes from Qt's own render-loop log with a CLOCK_MONOTONIC time stamp (the
message pattern's "time boot"), the PBX's lines are stamped as they arrive in its log file.
"""
import argparse
import collections
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


class LogFollower(threading.Thread):
    """Stamps each new line of a growing file with the monotonic clock as it appears."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.lines = []
        self.lock = threading.Lock()
        self.stopped = False
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            self.offset = f.tell()

    def run(self):
        pending = b""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            while not self.stopped:
                chunk = f.read()
                if not chunk:
                    time.sleep(0.0005)
                    continue
                now = time.monotonic()
                pending += chunk
                *complete, pending = pending.split(b"\n")
                with self.lock:
                    self.lines.extend((now, l.decode("utf-8", "replace")) for l in complete)

    def first(self, pattern, after=0.0):
        with self.lock:
            for stamp, line in self.lines:
                if stamp >= after and re.search(pattern, line):
                    return stamp
        return None

    def count(self, pattern):
        with self.lock:
            return sum(1 for _, line in self.lines if re.search(pattern, line))

    def nth(self, pattern, n):
        with self.lock:
            seen = [s for s, line in self.lines if re.search(pattern, line)]
        return seen[n - 1] if n > 0 and len(seen) >= n else None


class StderrReader(threading.Thread):
    """Keeps the program's stderr lines; Qt's lines start with their CLOCK_MONOTONIC stamp."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.lines = []

    def run(self):
        for raw in self.stream:
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def first_frame(self):
        """The end of the first frame that drew something (the render loop can log an empty
        one before the window is exposed)."""
        for line in self.lines:
            m = re.match(r"\s*(\d+\.\d+) qt\.scenegraph\.time\.renderloop: .*"
                         r"(?:rendered in|Frame rendered.* in) (\d+)ms", line)
            if m and int(m.group(2)) > 0:
                return float(m.group(1))
        return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def thread_ticks(pid):
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            result[tid] = (name, int(fields[11]) + int(fields[12]))
        except OSError:
            pass
    return result


CATEGORIES = [
    ("gl-llvm", r"libLLVM"),
    ("gl-driver", r"(_dri\.so|libgallium|libGL|libEGL|libglapi|libgbm|libdrm|libvulkan|lvp_icd)"),
    ("qt-qml-style", r"/qt6/qml/|libQt6Quick(Controls|Templates|Dialogs|Layouts|Shapes)|"
                     r"libQt6QuickControls2"),
    ("qt", r"libQt6|/qt6/plugins/"),
    ("gstreamer", r"libgst|gstreamer-1\.0|registry\..*\.bin"),
    ("pulse", r"libpulse"),
    ("tls-crypto", r"libssl|libcrypto|libgnutls|libnettle|libhogweed|libgcrypt|libsrtp|libnice"),
    ("fonts", r"\.(ttf|otf|pfb|cache-\d+)$|fontconfig"),
    ("icu", r"libicu"),
    ("program", r"quorvix-zadi|zadi-cli"),
    ("other-libs", r"\.so"),
    ("heap", r"^\[heap\]$"),
    ("stack", r"^\[stack"),
    ("anonymous", r"^$"),
]


def stop(proc):
    """Ends a probed program as its user would, and kills it if it does not end in 10 s."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def memory(pid):
    """Rss and Pss in kB, split by what is mapped."""
    totals = collections.defaultdict(lambda: [0, 0, 0])  # rss, pss, anon
    path = ""
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 1)[0]
            if re.match(r"^[0-9a-f]+-[0-9a-f]+$", first):
                parts = line.split(None, 5)
                path = parts[5].strip() if len(parts) > 5 else ""
                continue
            if first in ("Rss:", "Pss:", "Anonymous:"):
                name = next((c for c, p in CATEGORIES if re.search(p, path)), "other")
                slot = {"Rss:": 0, "Pss:": 1, "Anonymous:": 2}[first]
                totals[name][slot] += int(line.split()[1])
    rollup = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0].endswith(":"):
                rollup[parts[0][:-1]] = int(parts[1])
    return rollup, {k: {"rss_kb": v[0], "pss_kb": v[1], "anon_kb": v[2]}
                    for k, v in sorted(totals.items(), key=lambda kv: -kv[1][0])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kamailio-log", required=True)
    ap.add_argument("--accounts", type=int, required=True)
    ap.add_argument("--idle", type=float, default=30.0)
    ap.add_argument("--settle", type=float, default=5.0)
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--screenshot")
    ap.add_argument("--stderr", help="keeps what the program wrote to stderr in this file")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    pbx = LogFollower(args.kamailio_log)
    pbx.start()
    env = dict(os.environ)
    env["QT_MESSAGE_PATTERN"] = "%{time boot} %{category}: %{message}"
    rules = "qt.scenegraph.time.renderloop.debug=true"
    env["QT_LOGGING_RULES"] = ";".join(r for r in (env.get("QT_LOGGING_RULES"), rules) if r)
    started = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = StderrReader(proc.stderr)
    err.start()
    result = {"pid": proc.pid}
    registered = r"FIX: REGISTER \d+ contact=.* expires=(?!0\b)"
    deadline = started + args.timeout
    cpu_at = {}
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            ticks = cpu_ticks(proc.pid)
        except OSError:
            break
        for name, seen in (("first_frame", err.first_frame()),
                           ("first_register", pbx.first(r"FIX: recv REGISTER", after=started))):
            if seen and name not in cpu_at:
                cpu_at[name] = ticks * 1000 // TICKS
        if err.first_frame() and pbx.count(registered) >= args.accounts:
            break
        time.sleep(0.01)
    frame = err.first_frame()
    first_register = pbx.first(r"FIX: recv REGISTER", after=started)
    all_registered = pbx.nth(registered, args.accounts)
    ms = lambda t: None if t is None else round((t - started) * 1000, 1)
    result.update(first_frame_ms=ms(frame), first_register_ms=ms(first_register),
                  all_registered_ms=ms(all_registered), accounts_registered=pbx.count(registered),
                  cpu_ms_at_first_frame=cpu_at.get("first_frame"),
                  cpu_ms_at_first_register=cpu_at.get("first_register"))
    if proc.poll() is not None:
        result["exited"] = proc.returncode
        result["stderr"] = err.lines[-20:]
        print(json.dumps(result))
        return 1
    # The renderloop's own lines stop with the frames: an idle window draws nothing.
    time.sleep(args.settle)
    if args.screenshot:
        subprocess.run(["import", "-window", "root", args.screenshot], check=False)
    before, threads_before, t0 = cpu_ticks(proc.pid), thread_ticks(proc.pid), time.monotonic()
    frames_before = sum(1 for l in err.lines if "qt.scenegraph.time.renderloop" in l)
    time.sleep(args.idle)
    after, threads_after, t1 = cpu_ticks(proc.pid), thread_ticks(proc.pid), time.monotonic()
    frames_idle = sum(1 for l in err.lines if "qt.scenegraph.time.renderloop" in l) - frames_before
    rollup, split = memory(proc.pid)
    busy = collections.Counter()
    for tid, (name, ticks) in threads_after.items():
        busy[name] += ticks - threads_before.get(tid, (name, 0))[1]
    result.update(
        idle_cpu_percent=round(100.0 * (after - before) / TICKS / (t1 - t0), 3),
        idle_cpu_by_thread_ms={k: v * 1000 // TICKS for k, v in busy.most_common() if v},
        idle_render_log_lines=frames_idle,
        rss_mb=round(rollup.get("Rss", 0) / 1024, 1), pss_mb=round(rollup.get("Pss", 0) / 1024, 1),
        anon_mb=round(rollup.get("Anonymous", 0) / 1024, 1),
        threads=collections.Counter(n for n, _ in threads_after.values()),
        memory_by_mapping=split,
        registered_at_end=pbx.count(registered))
    stop(proc)
    pbx.stopped = True
    err.join(5)
    if args.stderr:
        with open(args.stderr, "w") as f:
            f.write("\n".join(err.lines) + "\n")
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())

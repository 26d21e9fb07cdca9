#!/usr/bin/env python3
"""Drives a soak of the running program (see soak.sh) and summarises it.

Every minute a second phone (zadi-cli 202, a 600 Hz tone, its own sound server) calls the
program (201, auto-answer) for 15 s and records what the program sends; the recording must hold
the program's 700 Hz. Every fifth call the program's speaker is recorded too and must hold 600
Hz. Every 10 minutes, between two calls, every Kamailio process is killed at once and started
again 5 s later; the time until the program's next REGISTER is answered is the time it took to
register again. Every 20 s the program's resident memory, open descriptors and threads are
sampled.

  soak.py --minutes N --program-pid PID --rig RIG --rig-dir DIR --cli ZADI_CLI
          --peer-pulse SERVER --wav-tone WAV_TONE_PY --out FOLDER
          [--call-every SECONDS] [--restart-every SECONDS]

FOLDER receives samples.csv (seconds, rss_kib, descriptors, threads), calls.csv (one line per
call: seconds, outcome, the two tone checks, the caller's last state), restarts.csv (seconds,
seconds until registered again) and summary.json; the summary is also printed. A call placed
while the PBX is down, or before the caller itself could register, counts as not placed. The
memory slope is a least-squares fit over the samples after the first 20 minutes (or the second
half of a shorter run), in MB per hour.
"""
import argparse
import csv
import json
import os
import re
import subprocess
import sys
import time

CALL_EVERY = 60
CALL_SECONDS = 15
RESTART_EVERY = 600
RESTART_OFFSET = 60
DOWN_SECONDS = 5
SAMPLE_EVERY = 20
SPEAKER_CHECK_EVERY = 5
REGISTERED = re.compile(r"FIX: REGISTER 201 .*expires=[1-9]")


def figures(pid):
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd")), len(os.listdir(f"/proc/{pid}/task"))


def registrations(pbx_log):
    try:
        with open(pbx_log, errors="replace") as log:
            return sum(1 for line in log if REGISTERED.search(line))
    except OSError:
        return 0


def mb(kib):
    return round(kib / 1024, 1)


def spread(values):
    if not values:
        return None
    return {"first": values[0], "last": values[-1], "min": min(values), "max": max(values)}


def slope_mb_per_hour(points):
    if len(points) < 3:
        return None
    n = len(points)
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    var = sum((t - mean_t) ** 2 for t, _ in points)
    if var == 0:
        return None
    cov = sum((t - mean_t) * (v - mean_v) for t, v in points)
    return round(cov / var * 3600 / 1024, 2)  # KiB per second -> MB per hour


class Call:
    """One call of the second phone: zadi-cli 202 calling 201, its recording and, every few
    calls, a recording of the program's speaker."""

    def __init__(self, args, number, started):
        self.number, self.started = number, started
        self.recording = os.path.join(args.out, "calls", f"{number:04d}-caller.wav")
        self.speaker = (os.path.join(args.out, "calls", f"{number:04d}-speaker.wav")
                        if number % SPEAKER_CHECK_EVERY == 0 else None)
        self.output = os.path.join(args.out, "calls", f"{number:04d}-caller.out")
        environment = dict(os.environ, PULSE_SERVER=args.peer_pulse)
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(
                [args.cli, "call", "201", "--tone", "600", "--record", self.recording,
                 "--duration", str(CALL_SECONDS), "--ws-url", "wss://127.0.0.1:8443",
                 "--domain", "pbx.test", "--user", "202", "--password-file", args.password_file,
                 "--insecure-tls"], stdout=out, stderr=subprocess.STDOUT, env=environment)
        self.recorder = None
        self.recorder_started = False

    def poll(self, args):
        """Starts the speaker recording once the call is confirmed; true once the call is over."""
        if self.speaker and not self.recorder_started and self.confirmed():
            self.recorder_started = True
            self.recorder = subprocess.Popen(
                ["parecord", "--device=speaker.monitor", "--file-format=wav", self.speaker],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.process.poll() is None:
            return False
        if self.recorder:
            self.recorder.terminate()
            self.recorder.wait()
        return True

    def lines(self):
        try:
            with open(self.output, errors="replace") as out:
                return out.read()
        except OSError:
            return ""

    def confirmed(self):
        return '"state":"confirmed"' in self.lines()

    def outcome(self, args):
        text = self.lines()
        if '"event":"registration","state":"registered"' not in text:
            return "not placed (the caller could not register)", None, None
        states = re.findall(r'"event":"call","state":"([a-z ]+)"', text)
        last = states[-1] if states else "none"
        if self.process.returncode != 0 or "confirmed" not in states:
            status = re.findall(r'"status":(\d+)', text)
            return f"not answered ({last}{', ' + status[-1] if status else ''})", None, None
        heard_program = tone_in(args, self.recording, 700)
        heard_peer = tone_in(args, self.speaker, 600) if self.speaker else None
        return "answered", heard_program, heard_peer


def tone_in(args, path, hz):
    if not path or not os.path.exists(path):
        return False
    return subprocess.run([sys.executable, args.wav_tone, path, str(hz)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def restart_pbx(args):
    subprocess.run(["bash", os.path.join(args.rig, "stop.sh"), args.rig_dir, "KILL", "kamailio"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(DOWN_SECONDS)
    before = registrations(args.pbx_log)
    subprocess.run(["bash", os.path.join(args.rig, "start.sh"), args.rig_dir],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic(), before


def main():
    parser = argparse.ArgumentParser()
    for name in ("--rig", "--rig-dir", "--cli", "--peer-pulse", "--wav-tone", "--out"):
        parser.add_argument(name, required=True)
    parser.add_argument("--minutes", type=int, required=True)
    parser.add_argument("--program-pid", type=int, required=True)
    parser.add_argument("--call-every", type=int, default=CALL_EVERY)
    parser.add_argument("--restart-every", type=int, default=RESTART_EVERY)
    args = parser.parse_args()
    args.pbx_log = os.path.join(args.rig_dir, "kamailio.log")
    args.password_file = os.path.join(args.rig_dir, "pw202")
    with open(args.password_file, "w") as pw:
        pw.write("secret202\n")
    os.chmod(args.password_file, 0o600)
    os.makedirs(os.path.join(args.out, "calls"), exist_ok=True)

    deadline = time.monotonic() + 60
    while registrations(args.pbx_log) == 0:
        if time.monotonic() > deadline:
            print("soak: the program did not register", file=sys.stderr)
            return 1
        time.sleep(0.5)
    start = time.monotonic()
    end = start + args.minutes * 60
    samples, calls, restarts = [], [], []
    next_sample, next_call = start, start + 30
    next_restart = start + args.restart_every + RESTART_OFFSET
    running, waiting_registration, number = [], None, 0
    sample_file = open(os.path.join(args.out, "samples.csv"), "w", newline="")
    sample_writer = csv.writer(sample_file)
    sample_writer.writerow(["seconds", "rss_kib", "descriptors", "threads"])

    while time.monotonic() < end or running:
        now = time.monotonic()
        if now >= next_sample and now < end:
            try:
                rss, fds, threads = figures(args.program_pid)
            except (OSError, StopIteration):
                print("soak: the program is gone", file=sys.stderr)
                break
            samples.append((round(now - start), rss, fds, threads))
            sample_writer.writerow(samples[-1])
            sample_file.flush()
            next_sample += SAMPLE_EVERY
        if now >= next_call and now < end:
            number += 1
            running.append(Call(args, number, round(now - start)))
            next_call += args.call_every
        if now >= next_restart and now < end:
            restarted, before = restart_pbx(args)
            waiting_registration = (restarted, before)
            next_restart += args.restart_every
        if waiting_registration and registrations(args.pbx_log) > waiting_registration[1]:
            restarted, _ = waiting_registration
            restarts.append((round(restarted - start), round(time.monotonic() - restarted, 1)))
            waiting_registration = None
        for call in [c for c in running if c.poll(args)]:
            running.remove(call)
            outcome, heard_program, heard_peer = call.outcome(args)
            calls.append((call.started, outcome, heard_program, heard_peer))
        time.sleep(0.2)
    sample_file.close()
    if waiting_registration:
        restarts.append((round(waiting_registration[0] - start), None))

    with open(os.path.join(args.out, "calls.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["seconds", "outcome", "caller_heard_program", "program_heard_caller"])
        writer.writerows(calls)
    with open(os.path.join(args.out, "restarts.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["seconds", "registered_again_after_s"])
        writer.writerows(restarts)

    placed = [c for c in calls if not c[1].startswith("not placed")]
    answered = [c for c in placed if c[1] == "answered"]
    warm_up = 1200 if args.minutes * 60 >= 2400 else args.minutes * 30
    after_warm_up = [(s[0], s[1]) for s in samples if s[0] >= warm_up]
    column = lambda i: [s[i] for s in samples]
    summary = {
        "minutes": args.minutes,
        "calls_placed": len(placed),
        "calls_answered": len(answered),
        "calls_not_placed": len(calls) - len(placed),
        "not_answered": [f"{c[0]} s: {c[1]}" for c in placed if c[1] != "answered"],
        "caller_heard_program": f"{sum(1 for c in answered if c[2])} of {len(answered)}",
        "program_heard_caller": f"{sum(1 for c in answered if c[3])} of "
                                f"{sum(1 for c in answered if c[3] is not None)}",
        "pbx_restarts": len(restarts),
        "registered_again_after_s": [r[1] for r in restarts],
        "rss_mb": {"first": mb(column(1)[0]), "after_warm_up": mb(after_warm_up[0][1]),
                   "last": mb(column(1)[-1]), "max": mb(max(column(1)))}
        if after_warm_up else None,
        "rss_slope_mb_per_hour_after_warm_up": slope_mb_per_hour(after_warm_up),
        "descriptors": spread(column(2)),
        "threads": spread(column(3)),
    }
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    for key, value in summary.items():
        print(f"{key}: {value}")
    regained = all(r[1] is not None for r in restarts)
    return 0 if samples and regained and len(answered) == len(placed) else 1


if __name__ == "__main__":
    sys.exit(main())

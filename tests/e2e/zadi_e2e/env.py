"""Where run_e2e.sh put things, and the processes a scenario starts."""
import os
import signal
import subprocess
import sys
import time

DIR = os.environ["ZADI_E2E_DIR"]
BUILD = os.environ["ZADI_E2E_BUILD"]
ROOT = os.environ["ZADI_E2E_ROOT"]
SIM_IN = os.environ["ZADI_E2E_SIM_IN"]
SIM_OUT = os.environ["ZADI_E2E_SIM_OUT"]
CENTRAL_HOST = os.environ["ZADI_E2E_CENTRAL_HOST"]
PROGRAM = os.path.join(BUILD, "src/app/quorvix-zadi")
CLI = os.path.join(BUILD, "tools/zadi-cli/zadi-cli")
WSS = "wss://127.0.0.1:8443"
DOMAIN = "pbx.test"


class Failure(AssertionError):
    pass


def step(text):
    print(f"[e2e] {text}", flush=True)


def check(condition, text):
    if not condition:
        raise Failure(text)


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it gives a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {timeout} s")
        time.sleep(interval)


def started(process):
    """Remembers a background process for the clean-up of run_e2e.sh."""
    with open(os.path.join(DIR, "pids"), "a", encoding="ascii") as f:
        f.write(f"{process.pid}\n")
    return process


def stop(process, timeout=10):
    """SIGTERM, then SIGKILL after `timeout` s; the exit status."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


# What to keep for a failed scenario (the window's picture, its accessibility tree).
on_failure = []


def run(main):
    """Runs a scenario's main(), reporting a failure as exit status 1 after keeping what
    `on_failure` keeps."""
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
        for keep in on_failure:
            try:
                keep()
            except Exception as error:  # keeping evidence must not hide the failure
                print(f"(could not keep evidence: {error})", file=sys.stderr)
        sys.exit(1)

"""The central-server simulator started by run_e2e.sh, driven over its control channel."""
import json
import os
import time

from . import env

_offset = None


def command(cmd, timeout=10):
    """Sends one control command; its answer."""
    global _offset
    if _offset is None:
        _offset = os.path.getsize(env.SIM_OUT)
    with open(env.SIM_IN, "w", encoding="utf-8") as channel:
        channel.write(json.dumps(cmd) + "\n")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(env.SIM_OUT, encoding="utf-8") as out:
            out.seek(_offset)
            line = out.readline()
            if line.endswith("\n"):
                _offset = out.tell()
                return json.loads(line)
        time.sleep(0.05)
    raise env.Failure(f"the simulator did not answer {cmd}")


def requests(path=None):
    """The requests the simulator received (to `path` only, when given)."""
    every = command({"cmd": "requests"})["requests"]
    return [r for r in every if path is None or r["path"] == path]

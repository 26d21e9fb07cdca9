"""The far ends of a scenario: zadi-cli processes registered on the rig as other extensions,
their JSON event lines read as they come."""
import json
import os
import subprocess
import threading

from . import env


class _Process:
    """A far end printing one JSON object per line, read as they come."""

    def __init__(self, name, command, environment):
        self.name = name
        self.lines = []
        self._changed = threading.Condition()
        self.err = open(os.path.join(env.DIR, "logs", f"{name}.err"), "ab")
        self.out = open(os.path.join(env.DIR, "logs", f"{name}.out"), "a", encoding="utf-8")
        self.process = env.started(subprocess.Popen(
            command, stdout=subprocess.PIPE, stderr=self.err, env=environment, text=True))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.out.write(line)
            self.out.flush()
            try:
                event = json.loads(line)
            except ValueError:
                continue
            with self._changed:
                self.lines.append(event)
                self._changed.notify_all()

    def events(self, **match):
        with self._changed:
            return [e for e in self.lines if all(e.get(k) == v for k, v in match.items())]

    def wait(self, timeout=15, **match):
        """The first event with these members, waited for."""
        return env.wait_until(lambda: next(iter(self.events(**match)), None), timeout,
                              f"{self.name}: event {match}")

    def stop(self):
        status = env.stop(self.process)
        self.err.close()
        return status


class Peer(_Process):
    """zadi-cli MODE ARGS as extension `ext` ("answer", "call 201", ...). Its media plays on the
    sink "far", never on the program's speaker."""

    def __init__(self, name, ext, mode, *args):
        super().__init__(name, [env.CLI, *mode.split(), *args, "--ws-url", env.WSS, "--domain",
                                env.DOMAIN, "--user", ext, "--insecure-tls", "--playout", "far"],
                         dict(os.environ, ZADI_PASSWORD=f"secret{ext}"))

    def registered(self, timeout=15):
        return self.wait(timeout, event="registration", state="registered")

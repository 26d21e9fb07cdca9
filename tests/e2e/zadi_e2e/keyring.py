"""The session's login keyring (gnome-keyring, password "zadi-test") and its unlock prompt, a
window of the keyring's own on the session's display."""
import subprocess

from . import env

PASSWORD = "zadi-test"
PROMPT = "Unlock Login Keyring"


def lock():
    """Locks the login collection, as after a log-in that did not unlock it."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                    "--object-path", "/org/freedesktop/secrets", "--method",
                    "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"],
                   check=True, stdout=subprocess.DEVNULL)


def _windows():
    return subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout


def prompt_open(timeout=20):
    """Waits for the unlock prompt and gives it the keyboard."""
    env.wait_until(lambda: PROMPT in _windows(), timeout, "the keyring's unlock prompt")
    subprocess.run(["wmctrl", "-a", PROMPT], check=False)


def prompt_gone(timeout=10):
    env.wait_until(lambda: PROMPT not in _windows(), timeout, "the keyring's unlock prompt gone")

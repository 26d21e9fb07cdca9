"""The program in its window, found and operated through the accessibility tree (AT-SPI), the
way a screen reader does: controls by role and accessible name, actions by name, keys typed."""
import os
import subprocess
import time

import pyatspi
from gi.repository import Atspi

from . import env

APP_NAME = "Zadi"

# A call into the window waits up to 10 s for its reply (the library's default is 0.8 s): a window
# that is rebuilding its screens on a loaded machine answers late, which is no failure.
Atspi.set_timeout(10000, 15000)

ROLES = {
    "button": pyatspi.ROLE_PUSH_BUTTON,
    "tab": pyatspi.ROLE_PAGE_TAB,
    "text": pyatspi.ROLE_TEXT,
    "entry": pyatspi.ROLE_ENTRY,
    # A hidden password field: announced without its label.
    "password": pyatspi.ROLE_PASSWORD_TEXT,
    "label": pyatspi.ROLE_LABEL,
    "check": pyatspi.ROLE_CHECK_BOX,
    "switch": pyatspi.ROLE_TOGGLE_BUTTON,
    "list item": pyatspi.ROLE_LIST_ITEM,
    "slider": pyatspi.ROLE_SLIDER,
    "dialog": pyatspi.ROLE_DIALOG,
    "combo": pyatspi.ROLE_COMBO_BOX,
    "menu item": pyatspi.ROLE_MENU_ITEM,
    "progress": pyatspi.ROLE_PROGRESS_BAR,
    "frame": pyatspi.ROLE_FRAME,
    "status": pyatspi.ROLE_STATUS_BAR,
    "heading": pyatspi.ROLE_HEADING,
    "alert": pyatspi.ROLE_ALERT,
    "list": pyatspi.ROLE_LIST,
    "indicator": pyatspi.ROLE_UNKNOWN,
}


def _name(node):
    try:
        return node.name or ""
    except Exception:  # a node that went away while we looked
        return ""


def _role(node):
    try:
        return node.getRole()
    except Exception:
        return None


def _showing(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def _walk(node, depth=0):
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from _walk(child, depth + 1)


class Program:
    """One run of the program on a profile folder."""

    def __init__(self, profile, extra_env=None, args=(), central=True):
        """`central`: the central-server simulator is named on the command line (the project's
        own build has none)."""
        self.profile = profile
        os.makedirs(profile, exist_ok=True)
        environment = dict(os.environ)
        environment.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "ZADI_COLOR_SCHEME": "light",
        })
        environment.update(extra_env or {})
        self.log = open(os.path.join(env.DIR, "logs", f"program-{os.path.basename(profile)}.log"), "ab")
        if central:
            args = ["--central-server", f"wss://{env.CENTRAL_HOST}:8443", *args]
        self.process = env.started(subprocess.Popen(
            [env.PROGRAM, "--profile", profile, *args], stdout=self.log, stderr=subprocess.STDOUT,
            env=environment))
        self.root = env.wait_until(self._application, 30, "the program on the accessibility bus")
        env.on_failure.append(self._keep_evidence)

    def _keep_evidence(self):
        if self.process.poll() is not None:
            return
        self.screenshot(f"failed-{os.path.basename(self.profile)}")
        with open(os.path.join(env.DIR, f"failed-{os.path.basename(self.profile)}.tree"), "w",
                  encoding="utf-8") as tree:
            tree.write(self.dump())

    def _application(self):
        if self.process.poll() is not None:
            raise env.Failure(f"the program exited with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and _name(app) == APP_NAME:
                try:
                    if app.get_process_id() == self.process.pid and app.childCount > 0:
                        return app
                except Exception:
                    continue
        return None

    def quit(self):
        status = env.stop(self.process)
        self.log.close()
        return status

    # ---- finding
    def all(self, role=None, name=None, showing=True, contains=False):
        wanted = ROLES[role] if role else None
        found = []
        for node, _ in _walk(self.root):
            if wanted is not None and _role(node) != wanted:
                continue
            if name is not None:
                text = _name(node)
                if (name not in text) if contains else (text != name):
                    continue
            if showing and not _showing(node):
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, timeout=10, contains=False):
        """The first showing control with this role and accessible name, waited for."""
        def look():
            nodes = self.all(role, name, contains=contains)
            return nodes[0] if nodes else None
        return env.wait_until(look, timeout, f"{role or 'control'} '{name}'", interval=0.2)

    def absent(self, role=None, name=None, timeout=10, contains=False):
        env.wait_until(lambda: not self.all(role, name, contains=contains), timeout,
                       f"{role or 'control'} '{name}' gone", interval=0.2)

    def texts(self):
        """Every showing name, for messages and status texts."""
        return [_name(node) for node, _ in _walk(self.root) if _name(node) and _showing(node)]

    def wait_until_text(self, predicate, timeout, what):
        """The first showing name that `predicate` accepts, waited for."""
        return env.wait_until(lambda: next((t for t in self.texts() if predicate(t)), None),
                              timeout, what, interval=0.2)

    def wait_text(self, text, timeout=10, contains=True):
        return env.wait_until(
            lambda: next((t for t in self.texts() if (text in t if contains else t == text)), None),
            timeout, f"the text '{text}'", interval=0.2)

    def dump(self):
        lines = []
        for node, depth in _walk(self.root):
            role = _role(node)
            lines.append("  " * depth + f"{pyatspi.Accessible.getRoleName(node) if role else '?'}"
                         f" '{_name(node)}' {'showing' if _showing(node) else ''}")
        return "\n".join(lines)

    # ---- reading
    @staticmethod
    def name(node):
        return _name(node)

    @staticmethod
    def text_of(node):
        """The text an editable or static text control holds."""
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except Exception:
            return ""

    @staticmethod
    def has_state(node, state):
        try:
            return node.getState().contains(state)
        except Exception:
            return False

    @staticmethod
    def checked(node):
        return Program.has_state(node, pyatspi.STATE_CHECKED)

    @staticmethod
    def focused(node):
        return Program.has_state(node, pyatspi.STATE_FOCUSED)

    @staticmethod
    def selected(node):
        return Program.has_state(node, pyatspi.STATE_SELECTED)

    # ---- acting
    @staticmethod
    def actions(node):
        try:
            action = node.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def act(self, node, names=("press", "click", "activate", "toggle")):
        action = node.queryAction()
        available = [action.getName(i).lower() for i in range(action.nActions)]
        for wanted in names:
            if wanted in available:
                action.doAction(available.index(wanted))
                return
        raise env.Failure(f"'{_name(node)}' offers no action among {names}: {available}")

    @staticmethod
    def activate(node):
        """A screen reader's default activation: the control's first action, whatever it is."""
        node.queryAction().doAction(0)

    def press(self, role, name, timeout=10, contains=False):
        self.act(self.find(role, name, timeout, contains))

    def focus(self, node):
        """Gives the keyboard to a control through its accessible focus action."""
        self.act(node, ("setfocus",))
        env.wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5,
                       f"focus on '{_name(node)}'")

    def fill(self, name, text):
        """Types `text` into the text field named `name`, replacing what it held."""
        field = self.find(name=name)
        self.focus(field)
        self.chord("Control_L", "a")
        self.key("BackSpace")
        self.type(text)
        env.wait_until(lambda: self.text_of(field) == text, 5, f"'{text}' in '{name}'")

    # ---- keyboard
    @staticmethod
    def key(keysym_name):
        """One key press and release by X keysym name ("Return", "BackSpace", "2")."""
        keysym = _keysym(keysym_name)
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        time.sleep(0.05)

    def type(self, text):
        for ch in text:
            self.key(ch)

    def chord(self, modifier, keysym_name):
        """A key with a modifier held ("Control_L", "v"): the modifier is locked around it."""
        mask = _MODIFIERS[modifier]
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
        try:
            self.key(keysym_name)
        finally:
            pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)
        time.sleep(0.05)

    def screenshot(self, name):
        path = os.path.join(env.DIR, f"{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


# X modifier masks by the key that gives them.
_MODIFIERS = {"Shift_L": 1 << 0, "Control_L": 1 << 2, "Alt_L": 1 << 3}

_SYMBOLS = {"*": "asterisk", "#": "numbersign", "+": "plus", " ": "space", "-": "minus",
            "@": "at", ".": "period", ",": "comma", ":": "colon", "/": "slash", "_": "underscore"}


def _keysym(name):
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    value = Gdk.keyval_from_name(_SYMBOLS.get(name, name))
    if not value:
        raise env.Failure(f"unknown key {name}")
    return value

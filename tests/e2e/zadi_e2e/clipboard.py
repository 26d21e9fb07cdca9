"""The desktop's clipboard holding a text, as when the user copied it in another program: a
small GTK process owns the selection until the scenario ends."""
import os
import subprocess

from . import env

_OWNER = r'''
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
text = sys.stdin.read()
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, len(text.encode("utf-8")))
print("ready", flush=True)
Gtk.main()
'''

_holder = None


def copy(text):
    """Puts `text` on the clipboard (replacing what an earlier copy put there)."""
    global _holder
    if _holder is not None:
        env.stop(_holder)
    _holder = env.started(subprocess.Popen(
        ["/usr/bin/python3", "-c", _OWNER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, text=True))
    _holder.stdin.write(text)
    _holder.stdin.close()
    if _holder.stdout.readline().strip() != "ready":
        raise env.Failure("the clipboard owner did not start")

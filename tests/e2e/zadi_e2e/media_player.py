"""The program's media player on the session bus (MPRIS), as the desktop's media-keys daemon
reaches it: whether it is there, and its methods."""
from gi.repository import Gio, GLib

NAME = "org.mpris.MediaPlayer2.quorvix_zadi"
PATH = "/org/mpris/MediaPlayer2"
_bus = None


def _session():
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return _bus


def present():
    reply = _session().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameHasOwner",
                                 GLib.Variant("(s)", (NAME,)), GLib.VariantType("(b)"),
                                 Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def call(method):
    _session().call_sync(NAME, PATH, "org.mpris.MediaPlayer2.Player", method, None, None,
                         Gio.DBusCallFlags.NONE, 5000, None)


def status():
    reply = _session().call_sync(NAME, PATH, "org.freedesktop.DBus.Properties", "Get",
                                 GLib.Variant("(ss)", ("org.mpris.MediaPlayer2.Player",
                                                       "PlaybackStatus")),
                                 GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]

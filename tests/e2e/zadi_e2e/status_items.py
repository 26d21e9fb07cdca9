"""The program's status icon as a panel sees it: its properties and its menu (com.canonical.dbusmenu),
and clicks on the menu's entries."""
from gi.repository import Gio, GLib

_bus = None


def _session():
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return _bus


def _call(service, path, interface, method, arguments, reply):
    return _session().call_sync(service, path, interface, method, arguments,
                                GLib.VariantType(reply) if reply else None,
                                Gio.DBusCallFlags.NONE, 5000, None)


def prop(service, path, name):
    value = _call(service, path, "org.freedesktop.DBus.Properties", "Get",
                  GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")
    return value.unpack()[0]


def menu(service, path):
    """The entries of the item's menu: [(id, label, toggle state)], separators left out."""
    menu_path = prop(service, path, "Menu")
    layout = _call(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    entries = []
    for child in layout[1][2]:
        ident, props, _ = child
        if props.get("type") == "separator":
            continue
        entries.append((ident, props.get("label", "").replace("_", ""), props.get("toggle-state")))
    return menu_path, entries


def click(service, menu_path, ident):
    _call(service, menu_path, "com.canonical.dbusmenu", "Event",
          GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)), None)

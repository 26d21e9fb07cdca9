#!/usr/bin/env python3
"""Checks that a Debian package of the program declares what the program loads at run time,
which dpkg-shlibdeps cannot see: the QML modules its screens import, the GStreamer elements of
its media pipelines (and those webrtcbin makes itself), the Qt plugins of its window and its
secure WebSocket, and the PulseAudio client library.

    check-runtime-deps.py DEB SRC

Each module is looked up on this system and the Debian package that installed it must be a
dependency of DEB: a direct one for what the program names itself, a direct or indirect one for
the modules QML modules pull in (those not installed here are not needed). Prints one line per module; exit 1 when something is missing.
"""
import pathlib
import re
import subprocess
import sys

# Made by webrtcbin itself for every call: ICE, DTLS, SRTP and the RTP session.
WEBRTCBIN_ELEMENTS = ["nicesrc", "nicesink", "dtlsenc", "dtlsdec", "srtpenc", "srtpdec", "rtpbin"]
# The window on X11 (XWayland included), TLS for the secure WebSocket, the SVG images.
QT_PLUGINS = ["platforms/libqxcb.so", "tls/libqopensslbackend.so", "imageformats/libqsvg.so"]
PULSE_LIBRARY = "libpulse0"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def package_names(field):
    """The package names of a Depends field, every alternative included."""
    return {re.split(r"[\s(:]", alternative.strip())[0]
            for group in field.split(",") if group.strip() for alternative in group.split("|")}


def installed_closure(roots):
    """The roots and every installed package they depend on, directly or not."""
    result = run("dpkg-query", "-W", "-f=${Package}\t${Depends},${Pre-Depends}\n")
    depends = dict(line.split("\t", 1) for line in result.stdout.splitlines() if "\t" in line)
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        if name not in seen:
            seen.add(name)
            todo.extend(package_names(depends.get(name, "")) - seen)
    return seen


def owners(paths):
    """{path: the installed package that holds it} for the paths dpkg knows, in one query."""
    real = {str(pathlib.Path(path).resolve()): path for path in paths}
    found = {}
    for line in run("dpkg-query", "-S", *real).stdout.splitlines():
        package, _, path = line.partition(": ")
        if path in real and "," not in package:
            found[real[path]] = package.split(":")[0]
    return found


def qml_imports(src):
    names = set()
    for qml in src.rglob("*.qml"):
        names.update(re.findall(r"^import\s+([A-Za-z][\w.]*)", qml.read_text(), re.M))
    return {name for name in names if not name.startswith("Zadi")}


def qml_module_dir(name):
    root = run("qtpaths6", "--query", "QT_INSTALL_QML").stdout.strip()
    return pathlib.Path(root, *name.split("."))


def qml_dependencies(name):
    """The modules a QML module's qmldir imports or depends on."""
    qmldir = qml_module_dir(name) / "qmldir"
    if not qmldir.exists():
        return []
    return re.findall(r"^(?:import|depends)\s+([A-Za-z][\w.]*)", qmldir.read_text(), re.M)


def string_literals(source):
    """C++ string literals with adjacent pieces joined, as the compiler joins them."""
    pieces = r'"(?:[^"\\\n]|\\.)*"'
    for run_ in re.finditer(rf"{pieces}(?:\s*{pieces})*", source):
        yield "".join(piece[1:-1] for piece in re.findall(pieces, run_.group(0)))


def pipeline_elements(src):
    """Elements the media code makes by name or in pipeline descriptions."""
    elements = set()
    for cpp in list((src / "media").rglob("*.cpp")) + list((src / "host").rglob("*.cpp")):
        text = cpp.read_text()
        elements.update(re.findall(r'\b(?:make|makeElement|gst_element_factory_make)\("([a-z0-9]+)"',
                                   text))
        for literal in string_literals(text):
            if "!" not in literal:
                continue
            for stage in literal.split("!"):
                words = stage.split()
                if words and "/" not in words[0] and "=" not in words[0]:
                    elements.add(words[0])
    return elements


def element_files(elements):
    """{element: its plugin's file} for the elements this system's GStreamer has."""
    listing = run("gst-inspect-1.0").stdout
    plugins = dict((element, plugin) for plugin, element in
                   re.findall(r"^([\w-]+):\s+([\w-]+):", listing, re.M))
    webrtc = re.search(r"^\s*Filename\s+(\S+)", run("gst-inspect-1.0", "webrtcbin").stdout, re.M)
    directory = pathlib.Path(webrtc.group(1)).parent if webrtc else pathlib.Path("/nonexistent")
    return {element: directory / f"libgst{plugins[element]}.so"
            for element in elements if element in plugins}


def main():
    deb, src = sys.argv[1], pathlib.Path(sys.argv[2])
    direct = package_names(run("dpkg-deb", "-f", deb, "Depends").stdout)
    closure = installed_closure(direct)

    # (what, file, packages it may come from), the file None when this system lacks it
    wanted = [(f"QML {name}", qml_module_dir(name) / "qmldir", direct)
              for name in sorted(qml_imports(src))]
    # A module pulled in by another one and absent here is one the program starts without (as
    # QtQml.Models, which QtQml names but Debian leaves out).
    seen, todo = set(), sorted(qml_imports(src))
    while todo:
        for dependency in qml_dependencies(todo.pop()):
            qmldir = qml_module_dir(dependency) / "qmldir"
            if dependency in seen or not qmldir.exists():
                continue
            seen.add(dependency)
            todo.append(dependency)
            wanted.append((f"QML {dependency} (imported by a module)", qmldir, closure))
    elements = pipeline_elements(src) | set(WEBRTCBIN_ELEMENTS)
    files = element_files(elements)
    wanted += [(f"GStreamer {element}", files.get(element), direct) for element in sorted(elements)]
    plugins = run("qtpaths6", "--query", "QT_INSTALL_PLUGINS").stdout.strip()
    wanted += [(f"Qt plugin {plugin}", pathlib.Path(plugins, plugin), direct) for plugin in QT_PLUGINS]

    found = owners([path for _, path, _ in wanted if path])
    problems = []
    if "webrtcbin" not in pipeline_elements(src):
        problems.append("no webrtcbin among the media code's elements: the search is broken")
    for what, path, packages in wanted:
        package = found.get(path)
        print(f"  {what} -> {package}")
        if package is None:
            problems.append(f"{what}: not found on this system")
        elif package not in packages:
            problems.append(f"{what}: {package} is not a dependency")
    if PULSE_LIBRARY not in direct:
        problems.append(f"{PULSE_LIBRARY} (PulseAudio client) is not a dependency")
    for problem in problems:
        print(f"missing: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

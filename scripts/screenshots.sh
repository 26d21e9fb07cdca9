#!/usr/bin/env bash
# Renders every screen, light and dark, at scale 1, 1.5 and 2, to PNG files under
# <build>/screenshots/<scheme>-x<scale>/ on a private virtual display (Xvfb with openbox, so the
# window is drawn as on a desktop). Extra arguments name the scenes to render.
set -euo pipefail
build=${1:-build-test}
shift || true
tool="$build/tools/zadi-screens/zadi-screens"
out="$build/screenshots"

display_file="$(mktemp)"
exec 8> "$display_file"
Xvfb -displayfd 8 -screen 0 1280x1800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$display_file")" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
unset WAYLAND_DISPLAY
# A full run starts from empty folders, so no picture of a scene that is gone stays behind.
[[ $# -gt 0 ]] || rm -rf "$out"
for scheme in light dark; do
  for scale in 1 1.5 2; do
    ZADI_COLOR_SCHEME=$scheme QT_SCALE_FACTOR=$scale dbus-run-session -- \
      sh -c 'openbox >/dev/null 2>&1 & exec "$@"' sh "$tool" "$out/$scheme-x$scale" "$@"
  done
done
echo "Capturas em $out"

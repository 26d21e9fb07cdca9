#!/usr/bin/env bash
# Renders every screen, light and dark, to PNG files under <build>/screenshots/ on a private
# virtual display (Xvfb with openbox, so the window is drawn with OpenGL like on a desktop).
set -euo pipefail
build=${1:-build-test}
tool="$build/tools/zadi-screens/zadi-screens"
out="$build/screenshots"
display=:$((90 + RANDOM % 9))

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
unset WAYLAND_DISPLAY
for scheme in light dark; do
  ZADI_COLOR_SCHEME=$scheme dbus-run-session -- sh -c 'openbox >/dev/null 2>&1 & exec "$@"' sh \
    "$tool" "$out/$scheme"
done
echo "Capturas em $out"

#!/usr/bin/env bash
# Runs a command in a private, headless test environment: a throw-away home and runtime folder,
# no display, the offscreen Qt platform, and a private D-Bus session with an unlocked Secret
# Service (gnome-keyring) for the credential-store tests.
set -euo pipefail

scratch=$(mktemp -d /tmp/zadi-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# shellcheck source=sanitizer-env.sh
source "$(dirname "$0")/sanitizer-env.sh"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

dbus-run-session -- sh -c '
  printf %s zadi-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gnome-keyring-daemon --start --components=secrets >/dev/null
  exec "$@"' sh "$@"

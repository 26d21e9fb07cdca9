# Shared set-up of the whole-program benchmarks (sourced): a network namespace with only
# loopback, the project's PBX rig (Kamailio + rtpengine) in it, a private PulseAudio with a null
# sink as speaker, a virtual display with a window manager, and a private session bus with an
# unlocked secret store. Everything started is remembered in $DIR/pids and stopped by PID.
#   in_namespace "$@"   re-runs the calling script inside a new namespace (needs root)

BENCH_APP="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
RIG="$BENCH_APP/../../tests/interop/rig"
WSS=wss://127.0.0.1:8443

in_namespace() {
  if [[ "${ZADI_BENCH_INSIDE:-}" == 1 ]]; then
    return 0
  fi
  [[ "$(id -u)" == 0 ]] || { echo "needs root (network namespace)" >&2; exit 77; }
  local dir ns rc
  dir="$(mktemp -d /tmp/zadi-bench.XXXXXX)"
  ns="zadi-bench-$$-$RANDOM"
  ip netns add "$ns" || exit 1
  ZADI_BENCH_INSIDE=1 ZADI_BENCH_DIR="$dir" ip netns exec "$ns" bash "$0" "$@"
  rc=$?
  if [[ -s "$dir/pids" ]]; then
    while read -r pid; do kill -TERM "$pid" 2>/dev/null; done < "$dir/pids"
    sleep 0.5
    while read -r pid; do kill -KILL "$pid" 2>/dev/null; done < "$dir/pids"
  fi
  bash "$RIG/stop.sh" "$dir" KILL
  ip netns del "$ns" 2>/dev/null
  [[ -n "${ZADI_BENCH_KEEP:-}" ]] && echo "bench files kept in $dir" >&2 || rm -rf "$dir"
  exit $rc
}

started() { echo "$1" >> "$DIR/pids"; }

start_rig() {
  DIR="$ZADI_BENCH_DIR"
  bash "$RIG/start.sh" "$DIR" >/dev/null || { echo "the PBX rig did not start" >&2; exit 1; }
  PIN="$(openssl x509 -in "$DIR/tls/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//')"
}

# provisioning EXT...: the provisioning text of those accounts on the rig (password "secret" +
# extension, the rig's certificate pinned); the last one becomes the active account
provisioning() {
  /usr/bin/python3 - "$WSS" "$PIN" "$@" <<'PY'
import json, sys
wss, pin, *exts = sys.argv[1:]
print(json.dumps({"sipaccounts": [
    {"user": e, "password": "secret" + e, "domain": "pbx.test", "wss": wss,
     "name": "Ramal " + e, "pinnedCertificate": pin} for e in exts]}))
PY
}

# start_sound NAME: a private PulseAudio; exports PULSE_SERVER for what starts after it
start_sound() {
  local pulse="$DIR/pulse-$1"
  mkdir -p "$pulse" && chmod 700 "$pulse"
  cat > "$pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
load-module module-null-sink sink_name=mic_feed
load-module module-remap-source source_name=mic master=mic_feed.monitor
set-default-sink speaker
set-default-source mic
PA
  printf 'autospawn = no\n' > "$pulse/client.conf"
  HOME="$pulse" XDG_RUNTIME_DIR="$pulse" PULSE_RUNTIME_PATH="$pulse/runtime" \
    PULSE_STATE_PATH="$pulse/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$pulse/no-bus" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    --log-target="file:$pulse/log" --file="$pulse/default.pa" &
  started $!
  SOUND_PID=$!
  export PULSE_SERVER="unix:$pulse/native" PULSE_CLIENTCONFIG="$pulse/client.conf"
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "PulseAudio did not start" >&2
  exit 1
}

# start_display: Xvfb and openbox; a throw-away home and runtime folder
start_display() {
  export HOME="$DIR/home" XDG_RUNTIME_DIR="$DIR/run-user"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local display=:$((40 + RANDOM % 50))
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  started $!
  export DISPLAY=$display QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start" >&2
  exit 1
}

# in_session COMMAND...: runs COMMAND on a private session bus with an unlocked secret store and
# the window manager
in_session() {
  dbus-run-session -- sh -c '
    printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
    openbox >/dev/null 2>&1 &
    exec "$@"' sh "$@"
}

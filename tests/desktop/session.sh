#!/usr/bin/env bash
# Runs one test of the real program in a desktop session of its own: a network namespace with
# only loopback (where pbx.test is 127.0.0.1), a private Xvfb display with openbox, a private
# D-Bus session with an unlocked Secret Service, a private PulseAudio (a speaker and a
# microphone the test feeds) and private XDG folders. Afterwards every process left in the
# namespace is killed by PID. Needs root (`ip netns`); without it the test reports itself skipped.
#   session.sh TEST BUILD      (TEST is sourced inside, with the helpers below; BUILD the tree)
# Environment: ZADI_SIP_PEER_WORK, the SIP peer's copy, prepared here outside the namespace;
# ZADI_DESKTOP_SECRETS=none, a session bus that has no Secret Service and starts none (as on a
# bare window-manager desktop).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
TEST=${1:?usage: session.sh TEST BUILD}
BUILD=$(realpath "${2:?usage: session.sh TEST BUILD}")
NAME=$(basename "$TEST" .sh)

if [[ "${ZADI_SESSION_INSIDE:-}" != 1 ]]; then
  [[ "$(id -u)" == 0 ]] || { echo "skipped: network namespaces need root" >&2; exit 77; }
  for tool in Xvfb openbox xprop wmctrl dbus-run-session gnome-keyring-daemon secret-tool \
              pulseaudio pactl paplay parecord kamailio rtpengine openssl node xdg-open xdg-mime; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh test" >&2; exit 1; }
  done
  if [[ -n "${ZADI_SIP_PEER_WORK:-}" ]]; then
    bash "$ROOT/tests/interop/sip-peer/prepare.sh" "$ZADI_SIP_PEER_WORK" ||
      { echo "the SIP peer's npm packages could not be installed" >&2; exit 1; }
  fi
  DIR=$(mktemp -d /tmp/zadi-desktop.XXXXXX)
  NS="zadi-desktop-$$-$RANDOM"
  cleanup() {
    local pid
    for pid in $(ip netns pids "$NS" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$NS" 2>/dev/null
    rm -rf "/etc/netns/$NS"
    if [[ "${rc:-1}" == 0 && -z "${ZADI_DESKTOP_KEEP:-}" ]]; then rm -rf "$DIR"; else echo "$NAME: files kept in $DIR" >&2; fi
  }
  trap cleanup EXIT
  ip netns add "$NS" || exit 1
  mkdir -p "/etc/netns/$NS" && printf '127.0.0.1 localhost pbx.test\n' >"/etc/netns/$NS/hosts"
  bus=()
  if [[ "${ZADI_DESKTOP_SECRETS:-}" == none ]]; then
    # The standard session bus, without the folders of services it may start.
    sed '/<standard_session_servicedirs/d' /usr/share/dbus-1/session.conf >"$DIR/session-bus.conf"
    bus=(--config-file="$DIR/session-bus.conf")
  fi
  ZADI_SESSION_INSIDE=1 ip netns exec "$NS" dbus-run-session "${bus[@]}" -- bash "$0" "$TEST" "$BUILD" "$DIR" "$NS"
  rc=$?
  exit $rc
fi

DIR=$3 NS=$4
# The window's libraries (Mesa, fontconfig, the accessibility bridge) keep allocations until
# exit; leaks are looked for in the unit and interop tests, not here.
export ASAN_OPTIONS="detect_leaks=0"

note() { echo "[$NAME] $*"; }
fail() {
  echo "FAIL [$NAME]: $*" >&2
  local f
  for f in "$DIR"/*.out "$DIR"/*/*.out "$DIR"/*/profile/log/zadi.log; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

# wait_until SECONDS COMMAND...: until COMMAND succeeds; fails the test after SECONDS
wait_until() {
  local limit=$1 start=$SECONDS
  shift
  until "$@" >/dev/null 2>&1; do
    (( SECONDS - start < limit )) || fail "still not true after $limit s: $*"
    sleep 0.2
  done
}

# gone PID: the process has ended
gone() { ! kill -0 "$1" 2>/dev/null; }

# finish PID SECONDS: waits for a child to end and returns its exit status
finish() {
  wait_until "$2" gone "$1"
  wait "$1"
}

# tone_in FILE HZ: HZ dominates the second half of the recording FILE
tone_in() { python3 "$ROOT/tests/interop/tools/wav_tone.py" "$1" "$2"; }

# namespace_pids: every process in the session's namespace
namespace_pids() { ip netns pids "$NS"; }

# strays PIDS...: the processes of the namespace that are neither among PIDS (taken earlier with
# namespace_pids) nor this shell's own commands, one "PID command line" a line
strays() {
  python3 - "$$" "$@" -- $(namespace_pids) <<'PY'
import sys
args = sys.argv[1:]
shell, known, now = args[0], set(args[1:args.index("--")]), args[args.index("--") + 1:]
def parent(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[1]
for pid in now:
    try:
        ancestor = pid
        while ancestor not in ("0", "1", shell):
            ancestor = parent(ancestor)
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        continue
    if pid not in known and ancestor != shell:
        print(pid, command)
PY
}

mkdir -p "$DIR/home" "$DIR/run"
chmod 700 "$DIR/run"
export HOME="$DIR/home" XDG_RUNTIME_DIR="$DIR/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE WAYLAND_DISPLAY ZADI_PROFILE

# The login keyring's password is "zadi-test".
if [[ "${ZADI_DESKTOP_SECRETS:-}" != none ]]; then
  printf %s zadi-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gnome-keyring-daemon --start --components=secrets >/dev/null
fi

# The display. In the session's own network namespace every display number is free, so Xvfb left
# to choose takes :0 in every session; but the number also names what all sessions share: the
# keymap Xvfb compiles into /var/lib/xkb/server-N.xkm and removes again, and the socket in
# /tmp/.X11-unix. Two servers starting at once on one number spoil each other's keymap and one of
# them ends ("Failed to activate virtual core keyboard"). So each Xvfb holds a lock on its number
# for as long as it runs, and writes the number once it accepts clients.
has_display() { [[ -s "$DIR/display" ]]; }
start_display() {
  local n xvfb status
  for n in $(shuf -i 100-899 -n 40); do
    : >"$DIR/display"
    flock -n -E 75 "/tmp/zadi-display-$n.lock" \
      Xvfb ":$n" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$DIR/display" >"$DIR/xvfb.out" 2>&1 &
    xvfb=$!
    until has_display; do
      if gone "$xvfb"; then
        status=0
        wait "$xvfb" || status=$?
        (( status == 75 )) && continue 2 # another session holds this number
        fail "Xvfb ended before it took display :$n (status $status)"
      fi
      (( SECONDS - since < 15 )) || fail "Xvfb has not taken display :$n after 15 s"
      sleep 0.1
    done
    return 0
  done
  fail "no free display number"
}
since=$SECONDS
start_display
export DISPLAY=":$(tr -d '\n' <"$DIR/display")" QT_QPA_PLATFORM=xcb
# Programs the session bus starts (the keyring's password prompt) open on this display too.
dbus-update-activation-environment DISPLAY
openbox >"$DIR/openbox.out" 2>&1 &
wm=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
since=$SECONDS
until wm_running; do
  gone "$wm" && fail "openbox ended before it managed the display"
  (( SECONDS - since < 15 )) || fail "openbox has not managed the display after 15 s"
  sleep 0.2
done

# Sound: the program plays on "speaker" and captures "microphone", the monitor of "voice", which
# the test plays into.
pulse=$DIR/pulse
mkdir -p "$pulse" && chmod 700 "$pulse"
cat >"$pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
load-module module-null-sink sink_name=voice
load-module module-remap-source master=voice.monitor source_name=microphone
set-default-sink speaker
set-default-source microphone
PA
printf 'autospawn = no\n' >"$pulse/client.conf"
HOME="$pulse" XDG_RUNTIME_DIR="$pulse" PULSE_RUNTIME_PATH="$pulse/runtime" \
  PULSE_STATE_PATH="$pulse/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$pulse/no-bus" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
  --log-target="file:$pulse/log" --file="$pulse/default.pa" &
export PULSE_SERVER="unix:$pulse/native" PULSE_CLIENTCONFIG="$pulse/client.conf"
wait_until 15 pactl info

# speak HZ: plays a sine of HZ into the microphone for a minute, in the background; its PID in
# $speak_pid
speak() {
  python3 - "$DIR/tone$1.wav" "$1" <<'PY'
import math, struct, sys, wave
path, hz, rate = sys.argv[1], float(sys.argv[2]), 48000
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * hz * n / rate)))
                           for n in range(60 * rate)))
PY
  paplay -d voice "$DIR/tone$1.wav" &
  speak_pid=$!
}

# listen FILE SECONDS: records what the program plays for SECONDS
listen() {
  timeout -s INT "$2" parecord -d speaker.monitor --rate=48000 --channels=1 --file-format=wav "$1"
  [[ -s "$1" ]]
}

# close_window: asks the window manager to close the program's window, as its close button does
close_window() { wmctrl -c "Quorvix Zadi"; }

# shellcheck source=/dev/null
source "$TEST"
note "passed"

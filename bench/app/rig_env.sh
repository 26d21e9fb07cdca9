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

# start_sound NAME: a private sound server with a null sink as speaker ("speaker") and another
# whose monitor is the microphone ("mic_feed", remapped as "mic"); exports PULSE_SERVER for what
# starts after it and sets SOUND_PID (with PipeWire the PIDs of the daemon and of its PulseAudio
# server, comma-separated: the audio work is done in both). PulseAudio, or with
# ZADI_BENCH_SOUND=pipewire PipeWire with WirePlumber and pipewire-pulse (Debian 12's desktop
# default), each with its own session bus. The null sinks run at 48 kHz from the start, the rate
# both kinds of phone use, so the server resamples nothing on their way.
start_sound() {
  local pulse="$DIR/pulse-$1"
  mkdir -p "$pulse" && chmod 700 "$pulse"
  printf 'autospawn = no\n' > "$pulse/client.conf"
  if [[ "${ZADI_BENCH_SOUND:-pulseaudio}" == pipewire ]]; then
    start_pipewire "$pulse"
  else
    cat > "$pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
PA
    HOME="$pulse" XDG_RUNTIME_DIR="$pulse" PULSE_RUNTIME_PATH="$pulse/runtime" \
      PULSE_STATE_PATH="$pulse/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$pulse/no-bus" \
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
      --log-target="file:$pulse/log" --file="$pulse/default.pa" &
    started $!
    SOUND_PID=$!
    export PULSE_SERVER="unix:$pulse/native"
  fi
  export PULSE_CLIENTCONFIG="$pulse/client.conf"
  local up=
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && up=1 && break; sleep 0.2; done
  [[ -n $up ]] || { echo "the sound server did not start (see $pulse)" >&2; exit 1; }
  pactl load-module module-null-sink sink_name=speaker rate=48000 >/dev/null &&
    pactl load-module module-null-sink sink_name=mic_feed rate=48000 >/dev/null &&
    pactl load-module module-remap-source source_name=mic master=mic_feed.monitor >/dev/null &&
    pactl set-default-sink speaker && pactl set-default-source mic ||
    { echo "the sound server refused the null devices" >&2; exit 1; }
}

# start_pipewire FOLDER: PipeWire, WirePlumber and pipewire-pulse with their sockets and a
# session bus in FOLDER; sets SOUND_PID and PULSE_SERVER
start_pipewire() {
  local run=$1
  local env=(HOME="$run" XDG_RUNTIME_DIR="$run" PIPEWIRE_RUNTIME_DIR="$run"
    XDG_CONFIG_HOME="$run/config" XDG_STATE_HOME="$run/state"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus")
  dbus-daemon --session --address="unix:path=$run/bus" --nofork --nopidfile > "$run/dbus.log" 2>&1 &
  started $!
  env "${env[@]}" pipewire > "$run/pipewire.log" 2>&1 &
  started $!
  local daemon=$!
  for _ in $(seq 1 50); do [[ -S "$run/pipewire-0" && -S "$run/bus" ]] && break; sleep 0.1; done
  env "${env[@]}" wireplumber > "$run/wireplumber.log" 2>&1 &
  started $!
  env "${env[@]}" pipewire-pulse > "$run/pipewire-pulse.log" 2>&1 &
  started $!
  SOUND_PID="$daemon,$!"
  export PULSE_SERVER="unix:$run/pulse/native"
}

# tone_file HZ [ON_MS PERIOD_MS]: a 10-minute tone at -12 dBFS, 48 kHz mono (the sinks' rate);
# with ON_MS and PERIOD_MS, bursts of ON_MS that start every PERIOD_MS, silence between them
tone_file() {
  local path="$DIR/tone$1${2:+-$2-$3}.wav"
  /usr/bin/python3 - "$path" "$1" "${2:-0}" "${3:-0}" <<'PY'
import math, struct, sys, wave
path, hz, on, period = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rate = 48000
n = rate * period // 1000 if period else rate
loop = [int(8000 * math.sin(2 * math.pi * hz * i / rate)) if not on or i < rate * on // 1000
        else 0 for i in range(n)]
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(struct.pack(f"<{n}h", *loop) * (600 * rate // n))
PY
  echo "$path"
}

# start_baresip [EXT] [AUDIO]: baresip (Debian package) as EXT (206) over UDP with plain RTP, on
# the sound server started last, behind that server's WebRTC echo canceller (module-echo-cancel,
# the arguments a zadi call uses), answering every call; its control socket on 127.0.0.1:(4238 +
# EXT). AUDIO is how it reaches the canceller's source and sink: "pulse" (default), its own
# PulseAudio module, or "alsa", its ALSA module through ALSA's pulse plugin, which asks the
# sound server for one fragment per 20 ms packet. Sets PEER_PID and PEER_CTRL.
start_baresip() {
  local ext=${1:-206} audio=${2:-pulse}
  local home="$DIR/baresip-$ext"
  pactl load-module module-echo-cancel aec_method=webrtc use_master_format=1 source_master=mic \
    sink_master=speaker source_name=ec_source sink_name=ec_sink \
    aec_args='"noise_suppression=1 analog_gain_control=0 digital_gain_control=1"' >/dev/null ||
    { echo "baresip's echo canceller did not load" >&2; exit 1; }
  mkdir -p "$home"
  if [[ $audio == alsa ]]; then
    printf 'pcm.ec_source { type pulse device ec_source }\npcm.ec_sink { type pulse device ec_sink }\n' \
      > "$home/.asoundrc"
  fi
  PEER_CTRL=127.0.0.1:$((4238 + ext))
  cat > "$home/config" <<CONF
poll_method epoll
sip_listen 127.0.0.1:$((5080 + (ext - 206) * 10))
net_interface 127.0.0.1
audio_player $audio,ec_sink
audio_source $audio,ec_source
audio_alert $audio,ec_sink
module_path /usr/lib/baresip/modules
module g711.so
module opus.so
module $audio.so
module_app account.so
module_app menu.so
module_app ctrl_tcp.so
ctrl_tcp_listen $PEER_CTRL
CONF
  printf '<sip:%s@pbx.test>;auth_pass=secret%s;outbound="sip:127.0.0.1:5060";answermode=auto;regint=600\n' \
    "$ext" "$ext" > "$home/accounts"
  printf '' > "$home/contacts"
  HOME="$home" baresip -f "$home" > "$home.log" 2>&1 < /dev/null &
  started $!
  PEER_PID=$!
  for _ in $(seq 1 100); do grep -q "FIX: REGISTER $ext " "$DIR/kamailio.log" && break; sleep 0.1; done
  grep -q "FIX: REGISTER $ext " "$DIR/kamailio.log" ||
    { cat "$home.log" >&2; echo "baresip did not register" >&2; exit 1; }
}

# baresip_command HOST:PORT COMMAND [PARAMS]: one command on a baresip control socket (ctrl_tcp:
# a netstring holding {"command": ..., "params": ...})
baresip_command() {
  /usr/bin/python3 - "$@" <<'PY'
import json, socket, sys
host, port = sys.argv[1].rsplit(":", 1)
body = json.dumps({"command": sys.argv[2], "params": " ".join(sys.argv[3:])}).encode()
with socket.create_connection((host, int(port)), timeout=5) as s:
    s.sendall(str(len(body)).encode() + b":" + body + b",")
    s.settimeout(2)
    try:
        s.recv(4096)
    except OSError:
        pass
PY
}

# sound_server_kind: what the sound server started last says it is
sound_server_kind() {
  pactl info | sed -n 's/^Server Name: //p'
}

# describe_setups SETUP...: the set-up of each phone of cli_call.sh, to print beside its figures
describe_setups() {
  local canceller="module-echo-cancel aec_method=webrtc use_master_format=1, noise_suppression=1"
  canceller+=" analog_gain_control=0 digital_gain_control=1, on null sinks ($(pactl list short sinks |
    awk '$2 == "speaker" { print $4, $5, $6 }'))"
  echo "set-ups (every phone has its own sound server: $(sound_server_kind)):"
  echo "  zadi-cli: WSS, WebRTC (DTLS-SRTP, ICE), Opus 20 ms; the sound server's canceller loaded"
  echo "    per call: $canceller; capture fragment ${ZADI_BENCH_CAPTURE_FRAGMENT:-the default}"
  local s
  for s in "$@"; do
    case $s in
      pulse) echo "  pulse (206): baresip $(baresip_version), UDP, plain RTP, Opus; its pulse module on"
             echo "    the canceller's ec_source/ec_sink; $canceller" ;;
      alsa) echo "  alsa (207): baresip $(baresip_version), UDP, plain RTP, Opus; its alsa module through"
            echo "    ALSA's pulse plugin on the canceller's ec_source/ec_sink; $canceller" ;;
    esac
  done
}

baresip_version() {
  dpkg-query -W -f='${Version}' baresip-core 2>/dev/null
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

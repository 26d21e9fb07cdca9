#!/usr/bin/env bash
# The real program and Debian's linphone-desktop (a Qt desktop softphone) in one call through the
# project's PBX rig, both windows on the same Xvfb, each phone with its own PulseAudio: CPU of
# both phones and both sound servers, resident and proportional memory of both phones, idle
# (both registered) and in the call. The program is account 201 over WSS with WebRTC media and
# the sound server's canceller (module-echo-cancel, webrtc) loaded per call; linphone-desktop is
# 206 over UDP with plain RTP (rtpengine between them), its own echo canceller on the sound
# server's default devices, answering every call at once (its configuration file's auto-answer).
# Each microphone hears a steady tone. The program asks for the call as a desktop link does (a
# sip: link on its single-instance socket). Needs root and linphone-desktop.
#   bench/app/linphone_call.sh BUILD [RUNS] [SECONDS]
# ZADI_BENCH_JSON=FILE keeps every run's figures as JSON lines.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: linphone_call.sh BUILD [RUNS] [SECONDS]}" && pwd)"
export RUNS="${2:-1}" SECONDS_MEASURED="${3:-30}"
command -v linphone >/dev/null || { echo "linphone-desktop is not installed (make deps-bench)" >&2; exit 1; }
in_namespace "$@"

export PROGRAM="$BUILD/src/app/quorvix-zadi"
[[ -x "$PROGRAM" ]] || { echo "build quorvix-zadi in $BUILD" >&2; exit 1; }

start_rig
provisioning 201 > "$DIR/accounts.json"
start_display
start_sound peer
export PEER_SOUND_PID=$SOUND_PID PEER_PULSE="$PULSE_SERVER" PEER_PULSE_CONF="$PULSE_CLIENTCONFIG"
paplay --device=mic_feed "$(tone_file 1200)" &
started $!
start_sound phone
export PHONE_SOUND_PID=$SOUND_PID
paplay --device=mic_feed "$(tone_file 700)" &
started $!

# linphone-desktop's own home: its configuration file holds the account, auto-answer and no video
export LINPHONE_HOME="$DIR/linphone"
mkdir -p "$LINPHONE_HOME/.config/linphone" "$LINPHONE_HOME/run" && chmod 700 "$LINPHONE_HOME/run"
cat > "$LINPHONE_HOME/.config/linphone/linphonerc" <<RC
[sip]
sip_port=5090
sip_tcp_port=-1
sip_tls_port=-1
default_proxy=0

[proxy_0]
reg_proxy=<sip:127.0.0.1:5060;transport=udp>
reg_route=<sip:127.0.0.1:5060;transport=udp>
reg_identity=sip:206@pbx.test
reg_expires=600
reg_sendregister=1
publish=0

[auth_info_0]
username=206
userid=206
passwd=secret206
domain=pbx.test

[ui]
auto_answer=1
auto_answer_delay=0

[video]
capture=0
display=0
automatically_initiate=0
automatically_accept=0

[app]
auto_start=0
RC

export DIR PIN BENCH_APP JSON="${ZADI_BENCH_JSON:-$DIR/runs.json}"
: > "$JSON"
in_session bash -c '
  set -uo pipefail
  registered() { grep -q "FIX: REGISTER $1 .*expires=$2" "$DIR/kamailio.log"; }
  wait_for() { for _ in $(seq 1 300); do "$@" && return 0; sleep 0.1; done; return 1; }
  HOME="$LINPHONE_HOME" XDG_CONFIG_HOME="$LINPHONE_HOME/.config" XDG_DATA_HOME="$LINPHONE_HOME/.local/share" \
    XDG_CACHE_HOME="$LINPHONE_HOME/.cache" XDG_RUNTIME_DIR="$LINPHONE_HOME/run" \
    PULSE_SERVER="$PEER_PULSE" PULSE_CLIENTCONFIG="$PEER_PULSE_CONF" QT_QPA_PLATFORM=xcb \
    linphone > "$DIR/linphone.log" 2>&1 &
  peer=$!
  echo $peer >> "$DIR/pids"
  "$PROGRAM" --profile "$DIR/profile" --provision "$DIR/accounts.json" > "$DIR/phone.log" 2>&1 &
  phone=$!
  echo $phone >> "$DIR/pids"
  wait_for registered 201 "[1-9]" || { echo "the program did not register" >&2; exit 1; }
  wait_for registered 206 "" || { tail "$DIR/linphone.log" >&2; echo "linphone-desktop did not register" >&2; exit 1; }
  pids=(phone=$phone peer=$peer phone_sound=$PHONE_SOUND_PID peer_sound=$PEER_SOUND_PID)
  for run in $(seq 1 "$RUNS"); do
    sleep 5
    idle=$(/usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --prefix idle_ --measure "$SECONDS_MEASURED" \
      --phones phone peer -- "${pids[@]}") || exit 1
    answers=$(grep -c "FIX: reply 200 .* for INVITE" "$DIR/kamailio.log")
    /usr/bin/python3 -c "
import socket, struct, sys
with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
    s.connect(sys.argv[1]); s.sendall(struct.pack(\">I\", 16) + b\"sip:206@pbx.test\")" \
      "$(ls "$XDG_RUNTIME_DIR"/quorvix-zadi-*.sock)"
    answered() { [[ $(grep -c "FIX: reply 200 .* for INVITE" "$DIR/kamailio.log") -gt $answers ]]; }
    wait_for answered || { echo "linphone-desktop did not answer" >&2; exit 1; }
    /usr/bin/python3 "$BENCH_APP/hears_tone.py" speaker.monitor 1200 10 ||
      { echo "the program does not hear linphone-desktop" >&2; exit 1; }
    sleep 3
    byes=$(grep -c "FIX: recv BYE" "$DIR/kamailio.log")
    call=$(/usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --measure "$SECONDS_MEASURED" \
      --phones phone peer -- "${pids[@]}") || exit 1
    [[ $(grep -c "FIX: recv BYE" "$DIR/kamailio.log") == "$byes" ]] || { echo "the call ended while measured" >&2; exit 1; }
    HOME="$LINPHONE_HOME" XDG_CONFIG_HOME="$LINPHONE_HOME/.config" XDG_RUNTIME_DIR="$LINPHONE_HOME/run" \
      QT_QPA_PLATFORM=xcb timeout 10 linphone bye all=true >> "$DIR/linphone-cli.log" 2>&1
    ended() { [[ $(grep -c "FIX: recv BYE" "$DIR/kamailio.log") -gt $byes ]]; }
    wait_for ended || { echo "linphone-desktop did not hang up" >&2; exit 1; }
    /usr/bin/python3 -c "import json, sys; print(json.dumps({**json.loads(sys.argv[1]), **json.loads(sys.argv[2])}))" \
      "$idle" "$call" >> "$JSON"
  done
  kill -TERM $phone $peer
'
rc=$?
cat <<SETUP
set-ups (both windows on one Xvfb with openbox, each phone with its own $(pactl info | sed -n 's/^Server Name: //p')
on null sinks ($(pactl list short sinks | awk '$2 == "speaker" { print $4, $5, $6 }'))):
  quorvix-zadi (201): WSS, WebRTC (DTLS-SRTP, ICE), Opus; module-echo-cancel aec_method=webrtc per call
  linphone-desktop $(dpkg-query -W -f='${Version}' linphone-desktop 2>/dev/null) (206): UDP, plain RTP; its own echo
    canceller, PulseAudio default devices, auto_answer=1 in its linphonerc, no video
SETUP
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

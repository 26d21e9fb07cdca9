#!/usr/bin/env bash
# Calls through the project's PBX rig from the real program (Xvfb + openbox, account 201 over
# WSS, WebRTC media) to baresip (Debian package; 206 over UDP with plain RTP, rtpengine between
# them), each phone with its own PulseAudio and the same echo canceller (module-echo-cancel,
# webrtc) on both: the program loads its own per call, baresip's is loaded with the same
# arguments. Each microphone hears a steady tone (the program 700 Hz, baresip 1200 Hz).
# Per call: from asking for the call (a sip: link handed to the running program over its
# single-instance socket, as a desktop link does) to the INVITE at the PBX, to baresip's answer
# and to baresip's tone at the program's speaker; CPU over the call of both phones (the
# program's also by thread) and both sound servers; the program's resident memory in the call.
# One warm-up call is not counted. Needs root and baresip.
#   bench/app/call_phone.sh BUILD [CALLS] [SECONDS]
# ZADI_BENCH_JSON=FILE keeps every call's figures as JSON lines.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: call_phone.sh BUILD [CALLS] [SECONDS]}" && pwd)"
export CALLS="${2:-3}" SECONDS_MEASURED="${3:-30}"
command -v baresip >/dev/null || { echo "baresip is not installed (make deps-bench)" >&2; exit 1; }
in_namespace "$@"

export PROGRAM="$BUILD/src/app/quorvix-zadi"
[[ -x "$PROGRAM" ]] || { echo "build quorvix-zadi in $BUILD" >&2; exit 1; }

start_rig
provisioning 201 > "$DIR/accounts.json"
start_sound peer
PEER_SOUND_PID=$SOUND_PID PEER_PULSE="$PULSE_SERVER" PEER_PULSE_CONF="$PULSE_CLIENTCONFIG"
paplay --device=mic_feed "$(tone_file 1200)" &
started $!

start_baresip
export PEER_PID
start_sound phone
export PHONE_SOUND_PID=$SOUND_PID
paplay --device=mic_feed "$(tone_file 700)" &
started $!
start_display
export DIR PIN BENCH_APP PEER_SOUND_PID JSON="${ZADI_BENCH_JSON:-$DIR/calls.json}"
: > "$JSON"
in_session bash -c '
  set -uo pipefail
  profile="$DIR/profile"
  "$PROGRAM" --profile "$profile" --provision "$DIR/accounts.json" > "$DIR/phone.log" 2>&1 &
  phone=$!
  echo $phone >> "$DIR/pids"
  for _ in $(seq 1 200); do grep -q "FIX: REGISTER 201 .*expires=[1-9]" "$DIR/kamailio.log" && break; sleep 0.1; done
  /usr/bin/python3 "$BENCH_APP/call_probe.py" --pbx-log "$DIR/kamailio.log" --phone-log "$DIR/phone.log" \
    --monitor speaker.monitor \
    --tone 1200 --runs "$CALLS" --measure "$SECONDS_MEASURED" \
    --pids phone=$phone phone_sound=$PHONE_SOUND_PID peer=$PEER_PID peer_sound=$PEER_SOUND_PID \
    --socket "$(ls "$XDG_RUNTIME_DIR"/quorvix-zadi-*.sock)" --link sip:206@pbx.test \
    --hangup-ctrl 127.0.0.1:4444 >> "$JSON"
  rc=$?
  kill -TERM $phone
  exit $rc
'
rc=$?
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

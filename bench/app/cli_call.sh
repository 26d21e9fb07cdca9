#!/usr/bin/env bash
# Phones through the project's PBX rig (Kamailio + rtpengine), each with its own sound server
# and the same WebRTC echo canceller (module-echo-cancel, the same arguments), each microphone
# fed a steady tone: zadi-cli 201 (WSS, WebRTC media) against baresip (Debian package, UDP,
# plain RTP) in two set-ups, side by side in every run:
#   pulse (206): baresip's own PulseAudio module on the canceller's source and sink;
#   alsa  (207): baresip's ALSA module through ALSA's pulse plugin on the same source and sink,
#                the leaner of the two (one sound-server fragment per 20 ms packet).
# When baresip is not installed, the far end is a second zadi-cli (206) and baresip's figures
# are left out (ZADI_BENCH_PEER=zadi-cli chooses that far end with baresip installed). Per run:
#   idle: zadi-cli 201 `answer` registered (media engine made) beside the registered far ends,
#         memory (resident, proportional, anonymous) and threads of each, CPU over 10 s;
#   call, per set-up: zadi-cli 201 calls its far end; from 4 s after the call is confirmed, CPU
#         over SECONDS of each phone and of each sound server, memory and threads of both.
# Then, once, mouth-to-ear the same way for both phones: a call between two zadi-cli (201 to
# 202) and one between two baresip of the lean set-up (207 to 208), the caller's microphone fed
# tone bursts, the delay from the caller's microphone to the callee's speaker (latency_probe.py).
# Needs root.
#   bench/app/cli_call.sh BUILD [RUNS] [SECONDS]
# ZADI_BENCH_JSON=FILE keeps every run's figures as JSON lines.
# ZADI_BENCH_CAPTURE_FRAGMENT=MS runs zadi-cli with --capture-fragment MS (5 to 20).
# ZADI_BENCH_SOUND=pipewire gives every phone PipeWire's PulseAudio server instead of PulseAudio.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: cli_call.sh BUILD [RUNS] [SECONDS]}" && pwd)"
RUNS="${2:-3}" MEASURE="${3:-30}"
in_namespace "$@"

CLI="$BUILD/tools/zadi-cli/zadi-cli"
[[ -x "$CLI" ]] || { echo "build zadi-cli in $BUILD" >&2; exit 1; }

# cli NAME EXT ARGS...: zadi-cli on the sound server started last, its JSON lines in $DIR/NAME.out
cli() {
  local name=$1 ext=$2
  shift 2
  printf 'secret%s\n' "$ext" > "$DIR/pw$ext" && chmod 600 "$DIR/pw$ext"
  "$CLI" "$@" --capture mic --playout speaker ${ZADI_BENCH_CAPTURE_FRAGMENT:+--capture-fragment \
    "$ZADI_BENCH_CAPTURE_FRAGMENT"} --ws-url "$WSS" --domain pbx.test --user "$ext" \
    --password-file "$DIR/pw$ext" --pin-certificate "$PIN" > "$DIR/$name.out" 2> "$DIR/$name.err" &
  started $!
  CLI_PID=$!
}

# wait_line FILE TEXT SECONDS
wait_line() {
  for _ in $(seq 1 $(($3 * 10))); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  echo "no $2 in $1 after $3 s" >&2
  return 1
}

# feed FILE: plays FILE into the microphone of the sound server started last; sets FEED_PID
feed() {
  paplay --device=mic_feed "$1" &
  started $!
  FEED_PID=$!
}

# measure_call PREFIX EXT PEER_PID PEER_SOUND_PID: zadi-cli 201 calls EXT and is measured beside
# it; prints the figures with PREFIX
measure_call() {
  cli call 201 call "$2" --duration $((MEASURE + 15))
  local call_pid=$CLI_PID
  wait_line "$DIR/call.out" '"confirmed"' 20 || { cat "$DIR/call.err" >&2; return 1; }
  sleep 4
  /usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --prefix "$1" --measure "$MEASURE" \
    --phones phone peer -- phone=$call_pid phone_sound=$PHONE_SOUND_PID peer=$3 peer_sound=$4
  kill -TERM $call_pid && wait $call_pid
  sleep 2
}

start_rig
JSON="${ZADI_BENCH_JSON:-$DIR/cli_calls.json}"
: > "$JSON"
setups=()
start_sound peer
sound_kind="$(sound_server_kind)"
feed "$(tone_file 1200)"
if [[ "${ZADI_BENCH_PEER:-baresip}" == baresip ]] && command -v baresip >/dev/null; then
  start_baresip 206 pulse
  PULSE_PEER=$PEER_PID PULSE_PEER_SOUND=$SOUND_PID
  start_sound peer-alsa
  feed "$(tone_file 1200)"
  start_baresip 207 alsa
  ALSA_PEER=$PEER_PID ALSA_PEER_SOUND=$SOUND_PID ALSA_PEER_SERVER=$PULSE_SERVER ALSA_FEED=$FEED_PID
  ALSA_PEER_CTRL=$PEER_CTRL
  setups=(pulse alsa)
  peer=baresip
else
  command -v baresip >/dev/null ||
    echo "baresip is not installed (make deps-bench): its figures are left out; the far end is a second zadi-cli"
  cli peer 206 answer
  PULSE_PEER=$CLI_PID PULSE_PEER_SOUND=$SOUND_PID
  wait_line "$DIR/peer.out" '"registered"' 20 || exit 1
  setups=(pulse)
  peer=zadi-cli
fi
start_sound phone
PHONE_SOUND_PID=$SOUND_PID PHONE_SERVER=$PULSE_SERVER
feed "$(tone_file 700)"
PHONE_FEED=$FEED_PID

rc=0
for run in $(seq 1 "$RUNS"); do
  cli idle 201 answer
  wait_line "$DIR/idle.out" '"registered"' 20 || { rc=1; break; }
  sleep 3
  far_ends=(peer=$PULSE_PEER)
  [[ -n "${ALSA_PEER:-}" ]] && far_ends+=(peer_alsa=$ALSA_PEER)
  parts=("$(/usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --prefix idle_ --measure 10 \
    --phones phone peer ${ALSA_PEER:+peer_alsa} -- phone=$CLI_PID "${far_ends[@]}")")
  kill -TERM $CLI_PID && wait $CLI_PID
  parts+=("$(measure_call pulse_ 206 "$PULSE_PEER" "$PULSE_PEER_SOUND")") || { rc=1; break; }
  if [[ -n "${ALSA_PEER:-}" ]]; then
    parts+=("$(measure_call alsa_ 207 "$ALSA_PEER" "$ALSA_PEER_SOUND")") || { rc=1; break; }
  fi
  /usr/bin/python3 -c 'import json, sys
run = {"run": int(sys.argv[1]), "peer": sys.argv[2], "sound_server": sys.argv[3],
       "setups": sys.argv[4].split(), "load": open("/proc/loadavg").read().split()[0]}
for part in sys.argv[5:]:
    run.update(json.loads(part))
print(json.dumps(run))' "$run" "$peer" "$sound_kind" "${setups[*]}" "${parts[@]}" >> "$JSON" || rc=1
done

# Mouth-to-ear: the caller's microphone fed bursts of 60 ms every 700 ms.
bursts="$(tone_file 1000 60 700)"
if [[ $rc == 0 ]]; then
  kill $PHONE_FEED
  paplay --server="$PHONE_SERVER" --device=mic_feed "$bursts" &
  started $!
  start_sound zadi-far
  cli far 202 answer
  wait_line "$DIR/far.out" '"registered"' 20 || rc=1
  PULSE_SERVER=$PHONE_SERVER cli m2e 201 call 202 --duration 40
  m2e_pid=$CLI_PID
  wait_line "$DIR/m2e.out" '"confirmed"' 20 || rc=1
  sleep 4
  latency=("$(/usr/bin/python3 "$BENCH_APP/latency_probe.py" --prefix zadi_ --seconds 20 \
    --mouth "$PHONE_SERVER" mic_feed.monitor --ear "$PULSE_SERVER" speaker.monitor)") || rc=1
  kill -TERM $m2e_pid && wait $m2e_pid
  if [[ -n "${ALSA_PEER:-}" ]]; then
    kill $ALSA_FEED
    paplay --server="$ALSA_PEER_SERVER" --device=mic_feed "$bursts" &
    started $!
    start_sound baresip-far
    start_baresip 208 alsa
    baresip_command "$ALSA_PEER_CTRL" dial sip:208@pbx.test
    wait_line "$DIR/baresip-208.log" 'established' 20 || rc=1
    sleep 4
    latency+=("$(/usr/bin/python3 "$BENCH_APP/latency_probe.py" --prefix baresip_ --seconds 20 \
      --mouth "$ALSA_PEER_SERVER" mic_feed.monitor --ear "$PULSE_SERVER" speaker.monitor)") || rc=1
    baresip_command "$ALSA_PEER_CTRL" hangup
  fi
  /usr/bin/python3 -c 'import json, sys
run = {"mouth_to_ear": True, "load": open("/proc/loadavg").read().split()[0]}
for part in sys.argv[1:]:
    run.update(json.loads(part))
print(json.dumps(run))' "${latency[@]}" >> "$JSON" || rc=1
fi
echo "far end: $peer; sound servers: $sound_kind"
describe_setups "${setups[@]}"
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

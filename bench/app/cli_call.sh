#!/usr/bin/env bash
# Two phones through the project's PBX rig (Kamailio + rtpengine), each with its own PulseAudio
# and the same WebRTC echo canceller (module-echo-cancel), each microphone fed a steady tone:
# zadi-cli 201 (WSS, WebRTC media) and baresip 206 (Debian package, UDP, plain RTP). When
# baresip is not installed, the far end is a second zadi-cli (206) and baresip's figures are
# left out (ZADI_BENCH_PEER=zadi-cli chooses that far end with baresip installed). Per run:
#   idle: zadi-cli 201 `answer` registered (media engine made) beside the registered far end,
#         memory (resident, proportional, anonymous) and threads of both, CPU over 10 s;
#   call: zadi-cli 201 calls 206; from 4 s after the call is confirmed, CPU over SECONDS of each
#         phone and of each sound server, memory and threads of both phones.
# Needs root.
#   bench/app/cli_call.sh BUILD [RUNS] [SECONDS]
# ZADI_BENCH_JSON=FILE keeps every run's figures as JSON lines.
# ZADI_BENCH_CAPTURE_FRAGMENT=MS runs zadi-cli with --capture-fragment MS (5 to 20).
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: cli_call.sh BUILD [RUNS] [SECONDS]}" && pwd)"
RUNS="${2:-3}" MEASURE="${3:-30}"
in_namespace "$@"

CLI="$BUILD/tools/zadi-cli/zadi-cli"
[[ -x "$CLI" ]] || { echo "build zadi-cli in $BUILD" >&2; exit 1; }

# cli NAME ARGS...: zadi-cli on the sound server started last, its JSON lines in $DIR/NAME.out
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

start_rig
JSON="${ZADI_BENCH_JSON:-$DIR/cli_calls.json}"
: > "$JSON"
start_sound peer
PEER_SOUND_PID=$SOUND_PID
paplay --device=mic_feed "$(tone_file 1200)" &
started $!
if [[ "${ZADI_BENCH_PEER:-baresip}" == baresip ]] && command -v baresip >/dev/null; then
  start_baresip
  peer=baresip
else
  command -v baresip >/dev/null ||
    echo "baresip is not installed (make deps-bench): its figures are left out; the far end is a second zadi-cli"
  cli peer 206 answer
  PEER_PID=$CLI_PID
  wait_line "$DIR/peer.out" '"registered"' 20 || exit 1
  peer=zadi-cli
fi
start_sound phone
PHONE_SOUND_PID=$SOUND_PID
paplay --device=mic_feed "$(tone_file 700)" &
started $!

rc=0
for run in $(seq 1 "$RUNS"); do
  cli idle 201 answer
  wait_line "$DIR/idle.out" '"registered"' 20 || { rc=1; break; }
  sleep 3
  idle="$(/usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --prefix idle_ --measure 10 --phones phone peer \
    -- phone=$CLI_PID peer=$PEER_PID)"
  kill -TERM $CLI_PID && wait $CLI_PID

  cli call 201 call 206 --duration $((MEASURE + 15))
  call_pid=$CLI_PID
  wait_line "$DIR/call.out" '"confirmed"' 20 || { rc=1; cat "$DIR/call.err" >&2; break; }
  sleep 4
  call="$(/usr/bin/python3 "$BENCH_APP/cli_call_probe.py" --measure "$MEASURE" --phones phone peer \
    -- phone=$call_pid phone_sound=$PHONE_SOUND_PID peer=$PEER_PID peer_sound=$PEER_SOUND_PID)"
  kill -TERM $call_pid && wait $call_pid
  /usr/bin/python3 -c 'import json, sys
run = {"run": int(sys.argv[1]), "peer": sys.argv[2], "load": open("/proc/loadavg").read().split()[0]}
for part in sys.argv[3:]:
    run.update(json.loads(part))
print(json.dumps(run))' "$run" "$peer" "$idle" "$call" >> "$JSON" || rc=1
  sleep 2
done
echo "far end: $peer"
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

#!/usr/bin/env bash
# A working day of the real program, shortened to a chosen time: the program (account 201 over
# WSS, auto-answer on, a 700 Hz tone at its microphone) on the project's PBX rig in a network
# namespace, a second phone (zadi-cli 202, its own PulseAudio, a 600 Hz tone) calling it once a
# minute for 15 s, and every Kamailio process killed at once and started again every 10 minutes.
# The program's resident memory, descriptors and threads are sampled every 20 s into a file;
# the end prints a summary (see soak.py), then closes the program's window and reports its exit
# status. Needs root.
#   bench/app/soak.sh BUILD [MINUTES]    (default 60; `make soak SOAK_MINUTES=...`)
# ZADI_SOAK_OUT=FOLDER keeps the samples, the calls and the summary there (default: a folder
# under /tmp, named at the start). ZADI_SOAK_CALL_EVERY and ZADI_SOAK_RESTART_EVERY change the
# periods (seconds; 60 and 600).
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: soak.sh BUILD [MINUTES]}" && pwd)"
MINUTES="${2:-60}"
[[ "$MINUTES" =~ ^[0-9]+$ && "$MINUTES" -ge 1 ]] || { echo "MINUTES: a whole number of minutes" >&2; exit 2; }
if [[ "${ZADI_BENCH_INSIDE:-}" != 1 ]]; then
  export ZADI_SOAK_OUT="${ZADI_SOAK_OUT:-$(mktemp -d /tmp/zadi-soak.XXXXXX)}"
  mkdir -p "$ZADI_SOAK_OUT"
  echo "soak: $MINUTES min; samples, calls and summary in $ZADI_SOAK_OUT"
fi
in_namespace "$@"

export PROGRAM="$BUILD/src/app/quorvix-zadi" CLI="$BUILD/tools/zadi-cli/zadi-cli"
for binary in "$PROGRAM" "$CLI"; do
  [[ -x "$binary" ]] || { echo "build $(basename "$binary") in $BUILD" >&2; exit 1; }
done

start_rig
provisioning 201 > "$DIR/accounts.json"
start_sound peer
export PEER_PULSE="$PULSE_SERVER"
start_sound phone
# The program's microphone hears 700 Hz for as long as the soak lasts.
tone="$(tone_file 700)"
bash -c 'while :; do paplay --device=mic_feed "$0" || sleep 1; done' "$tone" &
started $!
start_display
export DIR MINUTES BENCH_APP RIG
mkdir -p "$DIR/profile"
# Auto-answer is on from the first start: the profile's settings file says so.
printf '[General]\npref_aa=true\n' > "$DIR/profile/Zadi.ini"
in_session bash -c '
  set -uo pipefail
  "$PROGRAM" --profile "$DIR/profile" --provision "$DIR/accounts.json" > "$DIR/phone.log" 2>&1 &
  phone=$!
  echo $phone >> "$DIR/pids"
  /usr/bin/python3 "$BENCH_APP/soak.py" --minutes "$MINUTES" --program-pid $phone \
    --rig "$RIG" --rig-dir "$DIR" --cli "$CLI" --peer-pulse "$PEER_PULSE" \
    --wav-tone "$BENCH_APP/../../tests/interop/tools/wav_tone.py" --out "$ZADI_SOAK_OUT" \
    --call-every "${ZADI_SOAK_CALL_EVERY:-60}" --restart-every "${ZADI_SOAK_RESTART_EVERY:-600}"
  rc=$?
  # Closed as its close button closes it: it must end, with status 0, after all those calls.
  wmctrl -c "Quorvix Zadi"
  for _ in $(seq 1 300); do kill -0 $phone 2>/dev/null || break; sleep 0.1; done
  if kill -0 $phone 2>/dev/null; then
    echo "program_exit_status: still running 30 s after its window was closed"
    kill -KILL $phone
    exit 1
  fi
  wait $phone
  status=$?
  echo "program_exit_status: $status"
  [[ $status == 0 ]] || rc=1
  exit $rc
'

#!/usr/bin/env bash
# The program idle with five accounts registered on the project's PBX rig, in a real window
# (Xvfb + openbox, Mesa's OpenGL): start to first frame, to the first REGISTER at the PBX and to
# all five registered (warm starts: one start first that is not counted), then resident and
# proportional memory with its split by mapping, and CPU over an idle period. Needs root.
#   bench/app/idle_phone.sh BUILD [RUNS] [IDLE_SECONDS]
# BUILD: a build folder with quorvix-zadi (a Release build for figures) and, for the floor,
# bench/app/zadi-floor-window. The environment passes through to the program (QSG_RHI_BACKEND,
# LP_NUM_THREADS...).
# ZADI_BENCH_JSON=FILE keeps every run's figures as JSON lines; ZADI_BENCH_SHOT=FILE.png keeps a
# screenshot of the last run's window; ZADI_BENCH_STDERR=FILE what the last run wrote to stderr.
# ZADI_BENCH_FLOOR=1 measures bench/app/zadi-floor-window instead: the toolkit alone, no accounts.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: idle_phone.sh BUILD [RUNS] [IDLE_SECONDS]}" && pwd)"
export RUNS="${2:-5}" IDLE="${3:-60}"
in_namespace "$@"

export PROGRAM="$BUILD/src/app/quorvix-zadi" ACCOUNTS=5
[[ -n "${ZADI_BENCH_FLOOR:-}" ]] && PROGRAM="$BUILD/bench/app/zadi-floor-window" ACCOUNTS=0
[[ -x "$PROGRAM" ]] || { echo "build $(basename "$PROGRAM") in $BUILD" >&2; exit 1; }

start_rig
provisioning 201 202 203 204 205 > "$DIR/accounts.json"
start_sound phone
start_display
export DIR PIN BENCH_APP JSON="${ZADI_BENCH_JSON:-$DIR/runs.json}" SHOT="${ZADI_BENCH_SHOT:-}" \
  STDERR_FILE="${ZADI_BENCH_STDERR:-}"
: > "$JSON"
in_session bash -c '
  set -uo pipefail
  probe() { # IDLE SCREENSHOT STDERR [PROGRAM ARGUMENT...]
    /usr/bin/python3 "$BENCH_APP/phone_probe.py" --kamailio-log "$DIR/kamailio.log" --accounts "$ACCOUNTS" \
      --idle "$1" ${2:+--screenshot "$2"} ${3:+--stderr "$3"} -- "$PROGRAM" --profile "$DIR/profile" "${@:4}"
  }
  # The warm-up start, not counted, stores the accounts in the profile.
  probe 1 "" "" --provision "$DIR/accounts.json" > /dev/null || { echo "the warm-up start failed" >&2; exit 1; }
  for run in $(seq 1 "$RUNS"); do
    shot="" stderr=""
    [[ "$run" == "$RUNS" ]] && shot="$SHOT" stderr="$STDERR_FILE"
    probe "$IDLE" "$shot" "$stderr" >> "$JSON" || { tail -n 1 "$JSON" >&2; exit 1; }
    sleep 1
  done
'
rc=$?
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

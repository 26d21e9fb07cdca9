#!/usr/bin/env bash
# Runs the whole-program benchmarks on a build folder and prints their figures: the busy-lamp
# storm, the call screen's frames, the idle phone, the toolkit's floor, calls against baresip
# from the program and from zadi-cli, under PulseAudio and under PipeWire, and the time to the
# far end's first audio over many calls, and the program beside linphone-desktop in one call
# (see README.md).
#   bench/app/run.sh BUILD [lamps] [screens] [idle] [floor] [calls] [cli-calls]
#                    [cli-calls-pipewire] [first-audio] [lossy] [linphone-call]
#                    (all when none is named)
# Needs root (network namespace) for all but lamps. The environment passes through, e.g.
# ZADI_BENCH_RUNS (idle starts, default 5), ZADI_BENCH_CALLS (default 5),
# ZADI_BENCH_CLI_CALLS (default 3), ZADI_BENCH_FIRST_AUDIO_CALLS (default 40 each way),
# ZADI_BENCH_LINPHONE_CALLS (default 3).
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$(cd "${1:?usage: run.sh BUILD [PART...]}" && pwd)"
shift
parts=("$@")
[[ ${#parts[@]} -gt 0 ]] ||
  parts=(lamps screens idle floor calls cli-calls cli-calls-pipewire first-audio lossy linphone-call)
rc=0
for part in "${parts[@]}"; do
  echo "== $part ($(uptime | sed 's/.*load/load/'))"
  case "$part" in
    lamps)
      QT_QPA_PLATFORM=offscreen "$BUILD/bench/app/lamp_storm_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true 2>&1 | grep -v '^\*\*\*WARNING' || rc=1 ;;
    screens)
      for bench in call_screen_bench panel_bench; do
        "$BUILD/bench/app/$bench" --benchmark_repetitions=3 2>&1 |
          grep -v '^\*\*\*WARNING' || rc=1
      done ;;
    idle) bash "$HERE/idle_phone.sh" "$BUILD" "${ZADI_BENCH_RUNS:-5}" 60 || rc=1 ;;
    floor) ZADI_BENCH_FLOOR=1 bash "$HERE/idle_phone.sh" "$BUILD" 3 10 || rc=1 ;;
    calls) bash "$HERE/call_phone.sh" "$BUILD" "${ZADI_BENCH_CALLS:-5}" 30 || rc=1 ;;
    cli-calls) bash "$HERE/cli_call.sh" "$BUILD" "${ZADI_BENCH_CLI_CALLS:-3}" 30 || rc=1 ;;
    cli-calls-pipewire)
      ZADI_BENCH_SOUND=pipewire bash "$HERE/cli_call.sh" "$BUILD" "${ZADI_BENCH_CLI_CALLS:-3}" 30 ||
        rc=1 ;;
    first-audio) bash "$HERE/first_audio.sh" "$BUILD" "${ZADI_BENCH_FIRST_AUDIO_CALLS:-40}" || rc=1 ;;
    linphone-call) bash "$HERE/linphone_call.sh" "$BUILD" "${ZADI_BENCH_LINPHONE_CALLS:-3}" 30 || rc=1 ;;
    lossy) "$BUILD/bench/lossy_link_bench" 2>&1 | grep -v '^\*\*\*WARNING' || rc=1 ;;
    *) echo "unknown part: $part" >&2; rc=2 ;;
  esac
done
exit $rc

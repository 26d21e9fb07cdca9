#!/usr/bin/env bash
# Answers CALLS calls with the release command-line phone capturing from its sound server's
# microphone and counts the calls whose caller heard nothing from it (a capture source that never
# started). Needs root (network namespace) and a release build (make bench makes build-bench).
#   bash bench/app/answer_audio.sh BUILD [CALLS]
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?build folder}" && pwd)" N=${2:-15}
in_namespace "$@"
CLI="$BUILD/tools/zadi-cli/zadi-cli" OUT="$ZADI_BENCH_DIR/answer-audio"
mkdir -p "$OUT"
start_rig; start_sound peer; PEER_PULSE=$PULSE_SERVER; start_sound phone
paplay --device=mic_feed "$(tone_file 700)" & started $!
printf 'secret201\n' > "$DIR/pw201"; printf 'secret202\n' > "$DIR/pw202"
silent=0
for i in $(seq 1 "$N"); do
  "$CLI" answer --capture mic --playout speaker --ws-url "$WSS" --domain pbx.test --user 201 \
    --password-file "$DIR/pw201" --pin-certificate "$PIN" > "$OUT/answer$i.out" 2>&1 &
  apid=$!; started $apid
  for _ in $(seq 1 100); do grep -q '"registered"' "$OUT/answer$i.out" && break; sleep 0.1; done
  PULSE_SERVER=$PEER_PULSE "$CLI" call 201 --tone 600 --record "$OUT/rec$i.wav" --duration 6 \
    --ws-url "$WSS" --domain pbx.test --user 202 --password-file "$DIR/pw202" \
    --pin-certificate "$PIN" > "$OUT/call$i.out" 2>&1
  wait $apid
  if [[ -s "$OUT/rec$i.wav" ]]; then echo "call $i: heard"; else echo "call $i: NOTHING"; silent=$((silent + 1)); fi
done
echo "silent: $silent of $N"

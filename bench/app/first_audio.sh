#!/usr/bin/env bash
# Call to the far end's first audio, over many calls: zadi-cli 201 (WSS, WebRTC media) calls
# baresip 206 (Debian package, UDP, plain RTP, a 1200 Hz tone at its microphone), and baresip
# calls it, through the project's PBX rig (Kamailio + rtpengine, which ends the DTLS leg), each
# phone with its own sound server, a tone at each microphone (zadi-cli 700 Hz). Per call
# (first_audio_probe.py): from the call's first event to the media connected, and from the
# first event and from the 200 to the first 10 ms of baresip's tone at zadi-cli's speaker and
# of zadi-cli's at baresip's; then the median, the 95th percentile and the slowest. Needs root
# and baresip.
# baresip reaches its sound server through its own pulse module (ZADI_BENCH_BARESIP_AUDIO=alsa:
# its ALSA module).
#   bench/app/first_audio.sh BUILD [CALLS]
# ZADI_BENCH_DIRECTION=out or in: only calls from zadi-cli, or only calls to it (both by default).
# ZADI_BENCH_BASELINE=ZADI_CLI: every other call is placed by that zadi-cli binary (a build to
# compare with, in the same run and under the same load); its figures are prefixed "baseline_".
# ZADI_BENCH_JSON=FILE keeps every call's figures as JSON lines.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: first_audio.sh BUILD [CALLS]}" && pwd)"
CALLS="${2:-30}"
command -v baresip >/dev/null || { echo "baresip is not installed (make deps-bench)" >&2; exit 1; }
in_namespace "$@"

CLI="$BUILD/tools/zadi-cli/zadi-cli"
[[ -x "$CLI" ]] || { echo "build zadi-cli in $BUILD" >&2; exit 1; }

start_rig
JSON="${ZADI_BENCH_JSON:-$DIR/first_audio.json}"
: > "$JSON"
start_sound peer
PEER_SERVER=$PULSE_SERVER
paplay --device=mic_feed "$(tone_file 1200)" &
started $!
start_baresip 206 "${ZADI_BENCH_BARESIP_AUDIO:-pulse}"
start_sound phone
paplay --device=mic_feed "$(tone_file 700)" &
started $!
printf 'secret201\n' > "$DIR/pw201" && chmod 600 "$DIR/pw201"

export -f baresip_command
export PEER_CTRL
# probe PREFIX ZADI_CLI DIAL ARGS...: one call of `ZADI_CLI ARGS...` measured into $JSON; DIAL,
# if not empty, makes the far end call once zadi-cli is registered
probe() {
  local prefix=$1 cli=$2 dial=$3
  shift 3
  /usr/bin/python3 "$BENCH_APP/first_audio_probe.py" --prefix "$prefix" --monitor speaker.monitor \
    --tone 1200 --far "$PEER_SERVER" speaker.monitor 700 ${dial:+--dial "$dial"} -- \
    "$cli" "$@" --capture mic --playout speaker \
    --ws-url "$WSS" --domain pbx.test --user 201 --password-file "$DIR/pw201" \
    --pin-certificate "$PIN" >> "$JSON" 2>> "$DIR/probe.err"
}

directions=${ZADI_BENCH_DIRECTION:-both}
rc=0
for call in $(seq 1 "$CALLS"); do
  cli=$CLI prefix=
  if [[ -n "${ZADI_BENCH_BASELINE:-}" && $((call % 2)) == 0 ]]; then
    cli=$ZADI_BENCH_BASELINE prefix=baseline_
  fi
  if [[ $directions != in ]]; then
    probe "$prefix" "$cli" "" call 206 --duration 20 ||
      { rc=1; echo "call $call: the far end was not heard" >&2; }
    sleep 0.5
  fi
  if [[ $directions != out ]]; then
    probe "${prefix}incoming_" "$cli" 'baresip_command "$PEER_CTRL" dial sip:201@pbx.test' answer ||
      { rc=1; echo "incoming call $call: the far end was not heard" >&2; }
    sleep 0.5
  fi
done
echo "sound servers: $(sound_server_kind); far end: baresip $(baresip_version) (${ZADI_BENCH_BARESIP_AUDIO:-pulse} module, 206)"
/usr/bin/python3 "$BENCH_APP/summarize.py" "$JSON"
exit $rc

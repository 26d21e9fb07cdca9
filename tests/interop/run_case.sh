#!/usr/bin/env bash
# Runs one interop case against a real Kamailio + rtpengine, in a network namespace of its own
# that has only loopback, and removes everything it started (by PID) afterwards. Needs root.
#   run_case.sh CASE ZADI_CLI      (ZADI_INTEROP_KEEP=1 keeps the run folder of a passed case)
# The WebRTC SIP peer (sip-peer/) runs from a copy with its npm packages installed, in
# $ZADI_SIP_PEER_WORK (default: interop-peers/ beside the zadi-cli binary, in the build tree).
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
CASE="${1:?usage: run_case.sh CASE ZADI_CLI}"
CLI="${2:?usage: run_case.sh CASE ZADI_CLI}"

# The peer's copy with its npm packages (sip-peer/prepare.sh), outside the namespace, which has
# no network.
prepare_peer() {
  command -v npm >/dev/null || return 0
  bash "$HERE/sip-peer/prepare.sh" "$ZADI_SIP_PEER_WORK"
}

# start_time PID: when PID started (clock ticks since boot), "" once it is gone. A number that
# has come free is soon given to another process: on a busy machine every number comes round
# again within about a minute.
start_time() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  # shellcheck disable=SC2086
  set -- ${stat##*) }
  echo "${20}"
}

# signal_started SIGNAL: SIGNAL to each process that `started` remembered and that still runs,
# never to another one that has its number now
signal_started() {
  local pid start
  while read -r pid start; do
    [[ -n "$start" && "$(start_time "$pid")" == "$start" ]] && kill "-$1" "$pid" 2>/dev/null
  done < "$DIR/pids"
}

if [[ "${ZADI_INTEROP_INSIDE:-}" != 1 ]]; then
  if [[ "$(id -u)" != 0 ]]; then
    echo "skipped: network namespaces need root" >&2
    exit 77
  fi
  for tool in kamailio kamcmd rtpengine rtpengine-ctl sipp openssl sqlite3 ip python3 pulseaudio \
              pactl; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh test" >&2; exit 1; }
  done
  export ZADI_SIP_PEER_WORK="${ZADI_SIP_PEER_WORK:-$(cd "$(dirname "$CLI")" && pwd)/interop-peers}"
  prepare_peer || echo "interop: the SIP peer's npm packages could not be installed" >&2
  DIR="$(mktemp -d /tmp/zadi-interop.XXXXXX)"
  NS="zadi-interop-$$-$RANDOM"
  cleanup() {
    if [[ -s "$DIR/pids" ]]; then
      signal_started TERM
      sleep 0.5
      signal_started KILL
    fi
    bash "$HERE/rig/stop.sh" "$DIR" KILL
    ip netns del "$NS" 2>/dev/null
    rm -rf "/etc/netns/$NS"
    if [[ "${rc:-1}" == 0 && -z "${ZADI_INTEROP_KEEP:-}" ]]; then
      rm -rf "$DIR"
    else
      echo "interop: files kept in $DIR" >&2
    fi
  }
  trap cleanup EXIT
  ip netns add "$NS" || exit 1
  # Inside the namespace the rig's SIP domain names loopback (the gateway of its accounts).
  mkdir -p "/etc/netns/$NS" && printf '127.0.0.1 localhost pbx.test\n' > "/etc/netns/$NS/hosts"
  ZADI_INTEROP_INSIDE=1 ip netns exec "$NS" bash "$0" "$CASE" "$CLI" "$DIR"
  rc=$?
  exit $rc
fi

DIR="$3"
RIG="$HERE/rig"
# shellcheck source=../../scripts/sanitizer-env.sh
source "$HERE/../../scripts/sanitizer-env.sh"
KAMCMD=(kamcmd -s "unix:$DIR/run/kamailio_ctl")
WSS=wss://127.0.0.1:8443
# fail WHY: the case failed; prints every output and what went wrong inside Kamailio itself (a
# crashed worker takes the whole server down, and the phone then only sees refused connections)
fail() {
  echo "FAIL [$CASE]: $*" >&2
  for f in "$DIR"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  grep -E 'CRITICAL: |exited by a signal' "$DIR/kamailio.log" 2>/dev/null | head -n 20 |
    sed 's/^/kamailio: /' >&2
  exit 1
}
note() { echo "[$CASE] $*"; }

start_rig() { bash "$RIG/start.sh" "$DIR" || fail "Kamailio did not start"; }

# start_sound: a private PulseAudio for this case's zadi-cli processes: a null sink as speaker,
# its monitor as microphone
start_sound() {
  local pulse="$DIR/pulse"
  mkdir -p "$pulse"
  chmod 700 "$pulse"
  cat > "$pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
set-default-sink speaker
set-default-source speaker.monitor
PA
  printf 'autospawn = no\n' > "$pulse/client.conf"
  # off the session bus, where a second daemon would find the first one's name taken
  HOME="$pulse" XDG_RUNTIME_DIR="$pulse" PULSE_RUNTIME_PATH="$pulse/runtime" \
    PULSE_STATE_PATH="$pulse/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$pulse/no-bus" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    --log-target="file:$pulse/log" --file="$pulse/default.pa" &
  started sound $!
  export PULSE_SERVER="unix:$pulse/native" PULSE_CLIENTCONFIG="$pulse/client.conf"
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.2; done
  fail "PulseAudio did not start"
}

start_call_rig() { start_rig; start_sound; }

password_file() { # EXT [PASSWORD]
  local f="$DIR/pw$1"
  printf '%s\n' "${2:-secret$1}" > "$f"
  chmod 600 "$f"
  echo "$f"
}

# started NAME PID: remembers a background process for finish/interrupt and for the clean-up
started() {
  echo "$2 $(start_time "$2")" >> "$DIR/pids"
  printf -v "${1}_pid" '%s' "$2"
}

# cli NAME ARGS...: starts zadi-cli in the background; output in $DIR/NAME.out
cli() {
  local name="$1"; shift
  "$CLI" "$@" > "$DIR/$name.out" 2> "$DIR/$name.err" &
  started "$name" $!
}

# peer NAME EXT ARGS...: starts the WebRTC SIP peer as EXT in the background; output in NAME.out
peer() {
  local name="$1" ext="$2"; shift 2
  [[ -d "$ZADI_SIP_PEER_WORK/sip-peer/node_modules" ]] ||
    fail "the SIP peer's npm packages are missing: run scripts/install-deps.sh test"
  node "$ZADI_SIP_PEER_WORK/sip-peer/peer.js" --ws "$WSS" --domain pbx.test --user "$ext" \
       --password-file "$(password_file "$ext")" "$@" > "$DIR/$name.out" 2> "$DIR/$name.err" &
  started "$name" $!
}

# uas NAME EXT PORT SCENARIO [SIPP OPTIONS...]: registers EXT for a sipp UAS on 127.0.0.1:PORT and
# runs SCENARIO (a file of rig/scenarios, or a path) there in the background, media on PORT+1000;
# its <log> lines go to NAME.out
uas() {
  local name="$1" ext="$2" port="$3" scenario="$4"; shift 4
  [[ "$scenario" == /* ]] || scenario="$RIG/scenarios/$scenario"
  sipp -sf "$RIG/scenarios/register.xml" -s "$ext" -au "$ext" -ap "secret$ext" -key domain pbx.test \
       -key expires 600 -i 127.0.0.1 -p "$port" -m 1 -nostdin -timeout 10 127.0.0.1:5060 \
       > "$DIR/$name-register.log" 2>&1 || fail "sipp REGISTER of $ext failed"
  sipp -sf "$scenario" -s "$ext" -key domain pbx.test -i 127.0.0.1 -mi 127.0.0.1 \
       -mp $((port + 1000)) -p "$port" -m 1 -nostdin -timeout 30 -trace_logs -log_file "$DIR/$name.out" \
       -trace_err -error_file "$DIR/$name.errors" "$@" > "$DIR/$name.screen" 2>&1 &
  started "$name" $!
}

# finish NAME SECONDS: waits up to SECONDS for NAME to exit and returns its exit status
finish() {
  local pid_var="${1}_pid" start=$SECONDS
  local pid="${!pid_var}"
  while kill -0 "$pid" 2>/dev/null; do
    (( SECONDS - start < $2 )) || fail "$1 still running after $2 s"
    sleep 0.2
  done
  wait "$pid"
}

# expect_exit NAME SECONDS STATUS: NAME ends within SECONDS with STATUS
expect_exit() {
  finish "$1" "$2"
  local rc=$?
  [[ "$rc" == "$3" ]] || fail "$1 exited with status $rc, expected $3"
}

# wait_for NAME PATTERN SECONDS [COUNT]: until NAME.out has COUNT lines matching PATTERN
wait_for() {
  local file="$DIR/$1.out" pattern="$2" limit="$3" count="${4:-1}" start=$SECONDS
  while (( SECONDS - start < limit )); do
    local seen
    seen=$(grep -cE -- "$pattern" "$file" 2>/dev/null)
    (( ${seen:-0} >= count )) && return 0
    sleep 0.2
  done
  fail "no '$pattern' (x$count) in $1 within $limit s"
}

# interrupt NAME: SIGINT, then waits up to 10 s for the exit
interrupt() {
  local pid_var="${1}_pid"
  local pid="${!pid_var}"
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }; sleep 0.2; done
  fail "$1 did not exit after SIGINT"
}

bindings() { "${KAMCMD[@]}" ul.dump 2>/dev/null | grep -c "AoR: $1" || true; }

account() { # EXT [extra]: the account options of EXT
  echo --ws-url "$WSS" --domain pbx.test --user "$1" --password-file "$(password_file "$1")"
}

# events NAME [KEY=VALUE...] [-f FIELD]: FIELD ("state") of NAME's matching JSON events, one a line
events() { local name="$1"; shift; python3 "$HERE/tools/events.py" "$DIR/$name.out" "$@"; }

# field NAME FIELD KEY=VALUE...: FIELD of NAME's first event that matches
field() { local name="$1" f="$2"; shift 2; events "$name" "$@" -f "$f" | head -n 1; }

# expect_states NAME REGEX [KEY=VALUE...]: " state state ... " of NAME's (matching) call events
# matches REGEX
expect_states() {
  local name="$1" regex="$2" seen; shift 2
  seen=" $(events "$name" event=call "$@" | tr '\n' ' ')"
  [[ "$seen" =~ $regex ]] || fail "$name: call states '$seen' (${*:-all}) do not match '$regex'"
}

# never NAME STATE: no call event of NAME has STATE
never() {
  local seen
  seen=" $(events "$1" event=call | tr '\n' ' ')"
  [[ "$seen" != *" $2 "* ]] || fail "$1 reported the call $2"
}

# line_of NAME PATTERN...: number of the first line of NAME.out that matches every PATTERN
line_of() {
  local name="$1" n line pattern; shift
  while IFS= read -r line; do
    n="${line%%:*}" line="${line#*:}"
    for pattern in "$@"; do grep -qE -- "$pattern" <<< "$line" || continue 2; done
    echo "$n"
    return
  done < <(grep -n . "$DIR/$name.out")
}

# recorded FILE SECONDS LIMIT: waits up to LIMIT seconds until the recording FILE (48 kHz mono
# 16-bit, written as the audio arrives) holds SECONDS of audio
recorded() {
  local file="$1" want=$((44 + $2 * 96000)) limit="$3" start=$SECONDS
  while (( $(stat -c %s "$file" 2>/dev/null || echo 0) < want )); do
    (( SECONDS - start < limit )) || fail "$(basename "$file") holds less than $2 s after $limit s"
    sleep 0.2
  done
}

# tone_in FILE HZ: HZ dominates the second half of the recording FILE
tone_in() {
  python3 "$HERE/tools/wav_tone.py" "$1" "$2" || fail "$2 Hz does not dominate $(basename "$1")"
}

# sdp_directions FROM TO: the SDP directions of the re-INVITEs FROM -> TO the proxy relayed
sdp_directions() {
  sed -n "s/.*FIX: re-INVITE $1 -> $2 a=\([a-z]*\) .*/\1/p" "$DIR/kamailio.log" | tr '\n' ' '
}

REGISTERED='"event":"registration","state":"registered"'
PEER_REGISTERED='"event":"registered"'
FAILED='"event":"registration","state":"registration failed"'

case_register_and_unregister() {
  start_rig
  "$CLI" register --ws-url "$WSS" --domain pbx.test --user 201 --password secret201 > "$DIR/refused.out" 2>/dev/null
  [[ $? == 2 ]] && grep -q 'never taken from the command line' "$DIR/refused.out" \
    || fail "a password on the command line was not refused"
  # shellcheck disable=SC2046
  cli ua register $(account 201) --display-name "Ana" --insecure-tls
  wait_for ua "$REGISTERED" 10
  [[ "$(bindings 201)" == 1 ]] || fail "binding of 201 not in ul.dump"
  "${KAMCMD[@]}" ul.dump | grep -q 'User-Agent: Quorvix Zadi Qt 0.1' || fail "SIP User-Agent not seen"
  grep -q 'protocol=sip UA=Quorvix Zadi/0.1' "$DIR/kamailio.log" || fail "upgrade request not as expected"
  interrupt ua || fail "zadi-cli exited with an error"
  grep -q '"state":"unregistered"' "$DIR/ua.out" || fail "no unregistered event"
  [[ "$(bindings 201)" == 0 ]] || fail "binding still present after unregistering"
}

case_wrong_password() {
  start_rig
  cli ua register --ws-url "$WSS" --domain pbx.test --user 202 \
      --password-file "$(password_file 202 not-the-password)" --insecure-tls
  wait_for ua "$FAILED" 10
  sleep 3
  local registers
  registers=$(grep -c 'FIX: recv REGISTER sip:pbx.test' "$DIR/kamailio.log")
  [[ "$registers" == 2 ]] || fail "expected 2 REGISTERs (one retry), saw $registers"
  [[ "$(grep -c "$FAILED" "$DIR/ua.out")" == 1 ]] || fail "failure reported more than once"
  grep -q 'not-the-password' "$DIR/ua.out" "$DIR/ua.err" && fail "password leaked to the output"
  [[ "$(bindings 202)" == 0 ]] || fail "a binding exists despite the wrong password"
}

case_server_down_then_started() {
  # shellcheck disable=SC2046
  cli ua register $(account 203) --insecure-tls
  wait_for ua "$FAILED" 10
  sleep 2
  start_rig
  local started=$SECONDS
  # the waits between attempts never exceed 30 s
  wait_for ua "$REGISTERED" 35
  note "registered $((SECONDS - started)) s after the server came up"
  [[ "$(bindings 203)" == 1 ]] || fail "binding of 203 not in ul.dump"
}

case_server_killed_and_restarted() {
  start_rig
  # shellcheck disable=SC2046
  cli ua register $(account 204) --insecure-tls
  wait_for ua "$REGISTERED" 10
  bash "$RIG/stop.sh" "$DIR" KILL
  wait_for ua '"event":"transport","state":"disconnected"' 60
  wait_for ua '"state":"unregistered"' 5
  start_rig
  wait_for ua "$REGISTERED" 35 2
  [[ "$(bindings 204)" == 1 ]] || fail "binding of 204 not in ul.dump after the restart"
}

case_server_frozen() {
  start_rig
  # shellcheck disable=SC2046
  cli ua register $(account 207) --insecure-tls
  wait_for ua "$REGISTERED" 10
  local kamailio
  kamailio="$(cat "$DIR/kamailio.pid")"
  # A stopped server keeps its TCP connections open but answers nothing, like a dead network.
  kill -STOP -- "-$kamailio"
  local frozen=$SECONDS
  wait_for ua '"event":"transport","state":"disconnected","reason":"no answer.*ping' 60
  note "silence noticed after $((SECONDS - frozen)) s"
  kill -CONT -- "-$kamailio"
  wait_for ua "$REGISTERED" 50 2
}

case_self_signed_certificate() {
  start_rig
  # shellcheck disable=SC2046
  cli strict register $(account 205)
  wait_for strict "$FAILED" 10
  grep -q 'TLS certificate not trusted' "$DIR/strict.out" || fail "failure does not name the certificate"
  grep -q "$REGISTERED" "$DIR/strict.out" && fail "registered despite an untrusted certificate"
  [[ "$(bindings 205)" == 0 ]] || fail "binding exists without trust"
  # shellcheck disable=SC2046
  cli lenient register $(account 205) --insecure-tls
  wait_for lenient "$REGISTERED" 10
}

fingerprint_of() { # PEM: the SHA-256 fingerprint of its certificate, "AB:CD:..."
  openssl x509 -in "$1" -noout -fingerprint -sha256 | sed 's/.*=//'
}

case_pinned_certificate() {
  start_rig
  "$CLI" register $(account 205) --pin-certificate 'AB:CD' > "$DIR/malformed.out" 2>/dev/null
  [[ $? == 2 ]] && grep -q 'invalid pinned certificate' "$DIR/malformed.out" ||
    fail "a malformed pin was not refused"
  local pin
  pin="$(fingerprint_of "$DIR/tls/cert.pem")"
  # shellcheck disable=SC2046
  cli pinned register $(account 205) --pin-certificate "$pin"
  wait_for pinned "$REGISTERED" 10
  # shellcheck disable=SC2046
  cli wrong register $(account 206) --pin-certificate "$(printf '00:%.0s' {1..31})00"
  wait_for wrong "$FAILED" 10
  grep -q "\"certificate_sha256\":\"$pin\"" "$DIR/wrong.out" ||
    fail "the refusal does not name the server's certificate $pin"
  grep -q "not the pinned one" "$DIR/wrong.out" || fail "the refusal does not say why"
  [[ "$(bindings 206)" == 0 ]] || fail "a binding exists for a wrongly pinned line"
  # The server comes back with a new certificate: the pinned line refuses it and names it.
  bash "$RIG/stop.sh" "$DIR"
  rm -f "$DIR/tls/cert.pem" "$DIR/tls/key.pem"
  start_rig
  local renewed
  renewed="$(fingerprint_of "$DIR/tls/cert.pem")"
  [[ -n "$renewed" && "$renewed" != "$pin" ]] || fail "the rig did not make a new certificate"
  wait_for pinned "\"certificate_sha256\":\"$renewed\"" 40
  [[ "$(grep -c "$REGISTERED" "$DIR/pinned.out")" == 1 ]] ||
    fail "registered with a certificate that is not the pinned one"
  [[ "$(bindings 205)" == 0 ]] || fail "a binding exists with the changed certificate"
}

publish() { # EXT NOTE
  sipp -sf "$RIG/scenarios/publish.xml" -s "$1" -au "$1" -ap "secret$1" -key domain pbx.test \
       -key basic open -key note "$2" -key expires 600 -i 127.0.0.1 -p 5090 -m 1 -nostdin \
       -timeout 10 127.0.0.1:5060 > "$DIR/publish.log" 2>&1 || fail "sipp PUBLISH failed"
}

case_presence_subscription() {
  start_rig
  # a short expiry, so that the renewal at half the granted time happens within the test
  # shellcheck disable=SC2046
  cli watch subscribe 206 --event presence --expires 10 $(account 201) --insecure-tls
  wait_for watch '"event":"subscription","state":"sent"' 10
  wait_for watch '"event":"notify"' 10
  local start=$SECONDS
  while (( $(grep -c 'FIX: SUBSCRIBE 201 -> .* event=presence expires=10' "$DIR/kamailio.log") < 2 )); do
    (( SECONDS - start < 12 )) || fail "no renewal of the subscription"
    sleep 0.5
  done
  sleep 1
  grep -q '"state":"terminated"' "$DIR/watch.out" && fail "subscription ended at its renewal"
  publish 206 "On the phone"
  wait_for watch '"event":"notify".*On the phone' 10
}

case_dialog_subscription() {
  start_rig
  # shellcheck disable=SC2046
  cli watch subscribe 209 --event dialog $(account 201) --insecure-tls
  wait_for watch '"event":"subscription","state":"sent"' 10
  uas uas 209 5071 uas_answer.xml
  sleep 0.5
  sipp -sf "$RIG/scenarios/uac_call.xml" -s 208 -au 208 -ap secret208 -key domain pbx.test \
       -key callee 209 -i 127.0.0.1 -mi 127.0.0.1 -mp 6010 -p 5072 -d 2000 -m 1 -nostdin \
       -timeout 30 127.0.0.1:5060 > "$DIR/uac.log" 2>&1 || fail "sipp call 208 -> 209 failed"
  wait_for watch '"event":"notify".*dialog-info.*confirmed' 10
  wait_for watch '"event":"notify".*dialog-info.*terminated' 10
  grep -q 'FIX: SUBSCRIBE 201 -> sip:209@pbx.test event=dialog expires=900 accept=<null>' \
       "$DIR/kamailio.log" || fail "SUBSCRIBE not as expected (Event, Expires 900, no Accept)"
}

# ---- calls. 201 is zadi-cli unless said otherwise; 202 the WebRTC SIP peer; 209 a sipp UAS.

case_call_to_webrtc_peer() {
  start_call_rig
  peer callee 202 --answer --tone 600 --expect-tone 1000
  wait_for callee "$PEER_REGISTERED" 15
  # shellcheck disable=SC2046
  cli caller call 202 $(account 201) --insecure-tls --tone 1000 --record "$DIR/A.wav" --duration 4
  expect_exit caller 30 0
  expect_exit callee 10 0
  expect_states caller ' confirmed .*ended $' direction=outgoing
  [[ "$(field caller originator event=call state=ended)" == local ]] || fail "201 did not end the call"
  [[ "$(field callee heard event=tone)" == true ]] || fail "the peer did not hear 1000 Hz"
  tone_in "$DIR/A.wav" 600
}

case_call_from_webrtc_peer() {
  start_call_rig
  # shellcheck disable=SC2046
  cli callee answer $(account 201) --insecure-tls --tone 1000 --record "$DIR/B.wav"
  wait_for callee "$REGISTERED" 10
  peer caller 202 --call 201 --tone 600 --expect-tone 1000 --duration 4
  expect_exit caller 30 0
  expect_exit callee 10 0
  expect_states callee ' confirmed .*ended $' direction=incoming remote_user=202
  [[ "$(field callee originator event=call state=ended)" == remote ]] || fail "the end was not the peer's"
  [[ "$(field caller heard event=tone)" == true ]] || fail "the peer did not hear 1000 Hz"
  tone_in "$DIR/B.wav" 600
}

case_sipp_uas_answer() {
  start_call_rig
  # sipp would hang up by itself 5 s after the ACK: here it waits for our BYE
  sed 's/timeout="5000"/timeout="30000"/' "$RIG/scenarios/uas_answer.xml" > "$DIR/uas_answer.xml"
  uas uas 209 5071 "$DIR/uas_answer.xml" -rtp_echo
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls --tone 1000 --record "$DIR/A.wav"
  # We hang up once two seconds of the echo are recorded: however long media takes to start on a
  # busy machine (ICE, DTLS, rtpengine's leg to sipp, the speaker), the check gets enough audio.
  recorded "$DIR/A.wav" 2 25
  interrupt caller || fail "zadi-cli exited with an error"
  expect_exit uas 10 0
  expect_states caller ' progress .*confirmed .*ended $'
  grep -q 'caller hung up' "$DIR/uas.out" || fail "sipp did not get our BYE"
  # sipp sends back the RTP it gets: our own tone, both ways through rtpengine as PCMU
  tone_in "$DIR/A.wav" 1000
}

# The proxy acknowledges a failure reply towards sipp itself: that our own ACK reached it shows in
# its log.
acked_from_websocket() { # STATUS
  awk -v s="FIX: reply $1 " 'index($0, s) {r = 1} r && /FIX: recv ACK .* from wss:/ {ok = 1}
       END {exit !ok}' "$DIR/kamailio.log"
}

case_sipp_uas_busy() {
  start_call_rig
  uas uas 209 5071 uas_busy.xml
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls
  expect_exit caller 20 3
  expect_exit uas 10 0
  expect_states caller ' progress .*failed $'
  never caller confirmed
  [[ "$(field caller status event=call state=failed)" == 486 ]] || fail "failure without status 486"
  [[ "$(field caller originator event=call state=failed)" == remote ]] || fail "486 not from remote"
  grep -q 'rejected with 486, ACK received' "$DIR/uas.out" || fail "sipp's 486 was not acknowledged"
  acked_from_websocket 486 || fail "201 did not acknowledge the 486"
}

case_cancel_while_ringing() {
  start_call_rig
  uas uas 209 5071 uas_ring_cancel.xml
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls --hangup-ringing 0.5
  expect_exit caller 20 3
  expect_exit uas 10 0
  expect_states caller ' progress .*failed $'
  never caller confirmed
  [[ "$(field caller originator event=call state=failed)" == local ]] || fail "the CANCEL was not ours"
  grep -q 'CANCEL received' "$DIR/uas.out" && grep -q 'ACK of the 487 received' "$DIR/uas.out" ||
    fail "sipp did not see CANCEL and the ACK of its 487"
  acked_from_websocket 487 || fail "201 did not acknowledge the 487"
}

case_answer_cancel_race() {
  start_call_rig
  uas uas 209 5071 uas_cancel_race.xml
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls --hangup-ringing 0.5
  finish caller 20
  local rc=$?
  [[ "$rc" == 0 || "$rc" == 3 ]] || fail "zadi-cli exited with status $rc"
  expect_exit uas 10 0
  grep -q 'ACK of the 200 received' "$DIR/uas.out" && grep -q 'BYE received' "$DIR/uas.out" ||
    fail "the 200 that crossed our CANCEL was not acknowledged and hung up"
  # The user hung up before the answer: for the phone this call was cancelled, not held.
  expect_states caller ' progress failed $'
  grep -q '"state":"failed","originator":"local".*"cause":"Canceled"' "$DIR/caller.out" ||
    fail "the call did not end as cancelled by us"
}

case_hold_resume_both_ways() {
  start_call_rig
  peer callee 202 --answer --hold-after 3
  wait_for callee "$PEER_REGISTERED" 15
  # 201 holds at 1 s and resumes at 2 s; the peer holds at 3 s and resumes at 6 s
  # shellcheck disable=SC2046
  cli caller call 202 $(account 201) --insecure-tls --hold-after 1 --duration 8
  expect_exit caller 30 0
  expect_exit callee 10 0
  [[ "$(sdp_directions 201 202)" == "sendonly sendrecv " ]] ||
    fail "201's re-INVITEs carried '$(sdp_directions 201 202)', not sendonly then sendrecv"
  [[ "$(sdp_directions 202 201)" == "sendonly sendrecv " ]] ||
    fail "the peer's re-INVITEs carried '$(sdp_directions 202 201)'"
  expect_states caller ' hold unhold ' originator=local
  expect_states caller ' hold unhold ' originator=remote
  expect_states callee ' hold unhold ' originator=remote
}

case_sipp_uas_hold() {
  start_call_rig
  uas uas 209 5071 uas_hold.xml -rtp_echo
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls --tone 1000 --record "$DIR/A.wav" --duration 6
  expect_exit caller 30 0
  expect_exit uas 10 0
  expect_states caller ' hold unhold ' originator=remote
  grep -qE 'hold answered with a=(recvonly|inactive)' "$DIR/uas.out" || fail "hold not answered"
  # after the resume our tone comes back again
  tone_in "$DIR/A.wav" 1000
}

case_dtmf() {
  start_call_rig
  # shellcheck disable=SC2046
  cli callee answer $(account 202) --insecure-tls --tone 600 --record "$DIR/callee.wav"
  wait_for callee "$REGISTERED" 10
  # shellcheck disable=SC2046
  cli caller call 202 $(account 201) --insecure-tls --dtmf '19#*' --duration 4 --tone 1000 \
    --record "$DIR/caller.wav"
  expect_exit caller 30 0
  expect_exit callee 10 0
  # Each zadi-cli recorded the other's tone.
  tone_in "$DIR/caller.wav" 600
  tone_in "$DIR/callee.wav" 1000
  local tones
  tones="$(events callee event=dtmf -f tone | tr -d '\n')"
  [[ "$tones" == '19#*' ]] || fail "202 received the digits '$tones', not '19#*'"
  grep -q 'FIX: recv INFO' "$DIR/kamailio.log" && fail "digits went as SIP INFO, not in the media"
  return 0
}

case_blind_transfer() {
  start_call_rig
  # shellcheck disable=SC2046
  cli target answer $(account 203) --insecure-tls --duration 2
  peer transferee 202 --answer --accept-refer
  wait_for target "$REGISTERED" 10
  wait_for transferee "$PEER_REGISTERED" 15
  # shellcheck disable=SC2046
  cli transferor call 202 $(account 201) --insecure-tls --transfer-to 203
  expect_exit transferor 30 0
  expect_exit target 20 0
  expect_exit transferee 10 0
  grep -q 'FIX: REFER 201 -> 202 Refer-To: <sip:203@pbx.test>$' "$DIR/kamailio.log" ||
    fail "no REFER with Refer-To: <sip:203@pbx.test>"
  [[ "$(field transferee accepted event=refer)" == true ]] || fail "the peer did not take the REFER"
  local notified ended
  notified="$(line_of transferor '"event":"transfer"' '"final":true' '"status":2[0-9]{2}[,}]')"
  ended="$(line_of transferor '"event":"call"' '"state":"ended"')"
  [[ -n "$notified" && -n "$ended" ]] && (( notified < ended )) ||
    fail "201's call did not end after a final 2xx NOTIFY"
  expect_states target ' confirmed .*ended $' remote_user=202
  expect_states transferee ' confirmed .*ended $'
}

# replaces_matches REFER_TO CALL_ID TO_TAG FROM_TAG: REFER_TO is <sip:203@pbx.test?Replaces=...>
# naming that dialog, every part escaped as a URI header value
replaces_matches() {
  python3 - "$@" <<'PY'
import re, sys
from urllib.parse import unquote
refer_to, call_id, to_tag, from_tag = sys.argv[1:]
m = re.fullmatch(r"<sip:203@pbx\.test\?Replaces=(.+)%3Bto-tag%3D(.+)%3Bfrom-tag%3D(.+)>", refer_to)
hvalue = re.compile(r"(?:[A-Za-z0-9\-_.!~*'()\[\]/?:+$]|%[0-9A-Fa-f]{2})+")
sys.exit(0 if m and all(hvalue.fullmatch(p) for p in m.groups())
         and [unquote(p) for p in m.groups()] == [call_id, to_tag, from_tag] else 1)
PY
}

case_attended_transfer() {
  start_call_rig
  # 203 ends no call by itself unless one is replaced; the peer hangs up 15 s after each answer,
  # long after the transfer is through even on a loaded machine (the consultation and the REFER
  # happen while its first call lasts)
  # shellcheck disable=SC2046
  cli target answer $(account 203) --insecure-tls
  peer transferee 202 --answer --accept-refer --duration 15
  wait_for target "$REGISTERED" 10
  wait_for transferee "$PEER_REGISTERED" 15
  # shellcheck disable=SC2046
  cli transferor call 202 $(account 201) --insecure-tls --attended-to 203
  expect_exit transferor 40 0
  expect_exit target 30 0
  expect_exit transferee 10 0
  local call_id local_tag remote_tag refer_to
  call_id="$(field transferor call_id event=call remote_user=203 state=confirmed)"
  local_tag="$(field transferor local_tag event=call remote_user=203 state=confirmed)"
  remote_tag="$(field transferor remote_tag event=call remote_user=203 state=confirmed)"
  [[ -n "$call_id" && -n "$local_tag" && -n "$remote_tag" ]] || fail "no confirmed consultation"
  refer_to="$(sed -n 's/.*FIX: REFER 201 -> 202 Refer-To: //p' "$DIR/kamailio.log" | head -n 1)"
  replaces_matches "$refer_to" "$call_id" "$remote_tag" "$local_tag" ||
    fail "Refer-To '$refer_to' does not replace $call_id (to-tag $remote_tag, from-tag $local_tag)"
  [[ "$(field transferee accepted event=refer)" == true ]] || fail "the peer did not take the REFER"
  grep -qF "FIX: INVITE 202 -> 203 Replaces: $call_id;to-tag=$remote_tag;from-tag=$local_tag" \
       "$DIR/kamailio.log" || fail "the peer's INVITE to 203 did not carry our Replaces"
  expect_states target ' confirmed .*ended $' remote_user=202
  expect_states target ' confirmed .*ended $' remote_user=201
  [[ "$(field target originator event=call remote_user=201 state=ended)" == local ]] ||
    fail "203 did not release the replaced call itself"
  [[ "$(field transferor originator event=call remote_user=202 state=ended)" == local ]] ||
    fail "201 did not end its call with 202"
  expect_states transferor ' confirmed .*ended $' remote_user=203
}

# 202 (zadi-cli) is the one transferred: 201 REFERs it to 203. It holds 201, calls 203 passing on
# the Referred-By, tells 201 by NOTIFY, ends its call with 201 itself, and 203 hears its tone.
case_transferred_blind() {
  start_call_rig
  # shellcheck disable=SC2046
  cli target answer $(account 203) --insecure-tls --duration 4 --record "$DIR/T.wav"
  # shellcheck disable=SC2046
  cli transferee answer $(account 202) --insecure-tls --accept-refer --tone 1000
  wait_for target "$REGISTERED" 10
  wait_for transferee "$REGISTERED" 10
  # shellcheck disable=SC2046
  cli transferor call 202 $(account 201) --insecure-tls --transfer-to 203
  expect_exit transferor 30 0
  expect_exit target 30 0
  expect_exit transferee 10 0
  [[ "$(field transferee accepted event=refer)" == true ]] || fail "202 did not take the REFER"
  [[ "$(sdp_directions 202 201)" == "sendonly "* ]] || fail "202 did not hold 201 while calling 203"
  grep -qF 'FIX: INVITE 202 -> 203 Referred-By: <sip:201@pbx.test>' "$DIR/kamailio.log" ||
    fail "202's INVITE to 203 did not pass on the Referred-By"
  [[ -n "$(line_of transferor '"event":"transfer"' '"final":true' '"status":200')" ]] ||
    fail "201 was not told by NOTIFY that 203 answered"
  [[ "$(field transferee cause event=call remote_user=201 state=ended)" == Transferred ]] ||
    fail "202's call with 201 did not end as transferred"
  expect_states transferee ' confirmed .*ended $' remote_user=203
  expect_states target ' confirmed .*ended $' remote_user=202
  tone_in "$DIR/T.wav" 1000
}

# 201 (zadi-cli) consults 203 and REFERs 202 (zadi-cli) there with Replaces: 202's INVITE to 203
# carries that Replaces, 203 (zadi-cli) lets it take over the consultation, and hears 202's tone.
case_transferred_attended() {
  start_call_rig
  # shellcheck disable=SC2046
  cli target answer $(account 203) --insecure-tls --duration 8 --record "$DIR/T.wav"
  # shellcheck disable=SC2046
  cli transferee answer $(account 202) --insecure-tls --accept-refer --tone 1000
  wait_for target "$REGISTERED" 10
  wait_for transferee "$REGISTERED" 10
  # shellcheck disable=SC2046
  cli transferor call 202 $(account 201) --insecure-tls --attended-to 203
  expect_exit transferor 40 0
  expect_exit target 40 0
  expect_exit transferee 10 0
  local call_id local_tag remote_tag
  call_id="$(field transferor call_id event=call remote_user=203 state=confirmed)"
  local_tag="$(field transferor local_tag event=call remote_user=203 state=confirmed)"
  remote_tag="$(field transferor remote_tag event=call remote_user=203 state=confirmed)"
  [[ -n "$call_id" ]] || fail "no confirmed consultation"
  grep -qF "FIX: INVITE 202 -> 203 Replaces: $call_id;to-tag=$remote_tag;from-tag=$local_tag" \
       "$DIR/kamailio.log" || fail "202's INVITE to 203 did not carry the Replaces of the REFER"
  [[ "$(field target cause event=call remote_user=201 state=ended)" == Replaced ]] ||
    fail "203's consultation with 201 was not replaced"
  expect_states target ' confirmed .*ended $' remote_user=202
  expect_states transferee ' confirmed .*ended $' remote_user=203
  # the replacing call is 203's second: its recording gets the -2 suffix
  tone_in "$DIR/T-2.wav" 1000
}

# The proxy crashes mid-call (every Kamailio process killed at once) and is started again;
# rtpengine keeps running, and so does the media it relays.
case_call_survives_proxy_restart() {
  start_call_rig
  uas uas 209 5071 uas_retarget.xml -rtp_echo
  # shellcheck disable=SC2046
  cli caller call 209 $(account 201) --insecure-tls --tone 1000 --record "$DIR/A.wav"
  wait_for caller '"state":"confirmed"' 15
  sleep 2
  bash "$RIG/stop.sh" "$DIR" KILL kamailio
  local killed=$SECONDS
  wait_for caller '"event":"transport","state":"disconnected"' 10
  # down long enough for the first reconnection attempt to fail
  sleep 4
  start_rig
  local restarted=$SECONDS
  wait_for caller "$REGISTERED" 40 2
  note "proxy down for $((restarted - killed)) s; registered again $((SECONDS - restarted)) s after it came back"
  # sipp re-INVITEs us at the Contact of our re-INVITE and gets its 200 from us
  wait_for uas 'our re-INVITE to the new Contact answered 200' 20
  sleep 1
  interrupt caller || fail "zadi-cli exited with an error"
  expect_exit uas 10 0
  grep -q 'caller hung up' "$DIR/uas.out" || fail "our BYE did not reach sipp"
  expect_states caller ' confirmed .*ended $'
  never caller failed
  [[ "$(field caller originator event=call state=ended)" == local ]] || fail "201 did not hang up"
  local before after
  before="$(grep -v 're-INVITE' "$DIR/uas.out" | sed -n 's/.*INVITE Contact //p' | head -n 1)"
  after="$(sed -n 's/.*re-INVITE Contact //p' "$DIR/uas.out" | head -n 1)"
  note "Contact at the far end: $before, after the re-INVITE: $after"
  [[ -n "$before" && -n "$after" && "$before" != "$after" ]] ||
    fail "the re-INVITE did not give the far end a new target"
  python3 "$HERE/tools/wav_tone.py" "$DIR/A.wav" 1000 --throughout ||
    fail "the echoed tone did not keep going through the restart"
}

# service.<Suite>.<Test>: a case of the program's telephony service (tests/interop/service), a
# GoogleTest program that drives the rig itself
if [[ "$CASE" == service.* ]]; then
  start_call_rig
  ZADI_RIG_DIR="$DIR" ZADI_RIG="$RIG" ZADI_CLI="$CLI" ZADI_INTEROP="$HERE" \
    "${ZADI_SERVICE_TESTS:?}" --gtest_filter="${CASE#service.}" > "$DIR/service.out" 2>&1 ||
    fail "the telephony service case failed"
  note "passed"
  exit 0
fi

fn="case_$CASE"
declare -F "$fn" >/dev/null || { echo "unknown case $CASE" >&2; exit 2; }
"$fn"
note "passed"

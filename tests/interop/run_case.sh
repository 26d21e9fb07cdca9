#!/usr/bin/env bash
# Runs one interop case against a real Kamailio, in a network namespace of its own that has only
# loopback, and removes everything it started (by PID) afterwards. Needs root.
#   run_case.sh CASE ZADI_CLI
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
CASE="${1:?usage: run_case.sh CASE ZADI_CLI}"
CLI="${2:?usage: run_case.sh CASE ZADI_CLI}"

if [[ "${ZADI_INTEROP_INSIDE:-}" != 1 ]]; then
  if [[ "$(id -u)" != 0 ]]; then
    echo "skipped: network namespaces need root" >&2
    exit 77
  fi
  for tool in kamailio kamcmd rtpengine rtpengine-ctl sipp openssl sqlite3 ip; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh test" >&2; exit 1; }
  done
  DIR="$(mktemp -d /tmp/zadi-interop.XXXXXX)"
  NS="zadi-interop-$$-$RANDOM"
  cleanup() {
    [[ -s "$DIR/pids" ]] && while read -r pid; do kill -TERM "$pid" 2>/dev/null; done < "$DIR/pids"
    bash "$HERE/rig/stop.sh" "$DIR" KILL
    ip netns del "$NS" 2>/dev/null
    if [[ "${rc:-1}" == 0 ]]; then rm -rf "$DIR"; else echo "interop: files kept in $DIR" >&2; fi
  }
  trap cleanup EXIT
  ip netns add "$NS" || exit 1
  ZADI_INTEROP_INSIDE=1 ip netns exec "$NS" bash "$0" "$CASE" "$CLI" "$DIR"
  rc=$?
  exit $rc
fi

DIR="$3"
RIG="$HERE/rig"
# Same sanitizer settings as the unit tests (Qt keeps some objects until exit).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
KAMCMD=(kamcmd -s "unix:$DIR/run/kamailio_ctl")
WSS=wss://127.0.0.1:8443
fail() { echo "FAIL [$CASE]: $*" >&2; for f in "$DIR"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }
note() { echo "[$CASE] $*"; }

start_rig() { bash "$RIG/start.sh" "$DIR" || fail "Kamailio did not start"; }

password_file() { # EXT [PASSWORD]
  local f="$DIR/pw$1"
  printf '%s\n' "${2:-secret$1}" > "$f"
  chmod 600 "$f"
  echo "$f"
}

# cli NAME ARGS...: starts zadi-cli in the background; output in $DIR/NAME.out
cli() {
  local name="$1"; shift
  "$CLI" "$@" > "$DIR/$name.out" 2> "$DIR/$name.err" &
  local pid=$!
  echo "$pid" >> "$DIR/pids"
  eval "${name}_pid=$pid"
}

# wait_for NAME PATTERN SECONDS [COUNT]: until NAME.out has COUNT lines matching PATTERN
wait_for() {
  local file="$DIR/$1.out" pattern="$2" limit="$3" count="${4:-1}" start=$SECONDS
  while (( SECONDS - start < limit )); do
    (( $(grep -cE -- "$pattern" "$file" 2>/dev/null || true) >= count )) && return 0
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

REGISTERED='"event":"registration","state":"registered"'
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
  sipp -sf "$RIG/scenarios/register.xml" -s 209 -au 209 -ap secret209 -key domain pbx.test \
       -key expires 600 -i 127.0.0.1 -p 5071 -m 1 -nostdin -timeout 10 127.0.0.1:5060 \
       > "$DIR/uas-register.log" 2>&1 || fail "sipp REGISTER of 209 failed"
  sipp -sf "$RIG/scenarios/uas_answer.xml" -s 209 -key domain pbx.test -i 127.0.0.1 -mi 127.0.0.1 \
       -mp 6000 -p 5071 -m 1 -nostdin -timeout 30 > "$DIR/uas.log" 2>&1 &
  echo $! >> "$DIR/pids"
  sleep 0.5
  sipp -sf "$RIG/scenarios/uac_call.xml" -s 208 -au 208 -ap secret208 -key domain pbx.test \
       -key callee 209 -i 127.0.0.1 -mi 127.0.0.1 -mp 6010 -p 5072 -d 2000 -m 1 -nostdin \
       -timeout 30 127.0.0.1:5060 > "$DIR/uac.log" 2>&1 || fail "sipp call 208 -> 209 failed"
  wait_for watch '"event":"notify".*dialog-info.*confirmed' 10
  wait_for watch '"event":"notify".*dialog-info.*terminated' 10
  grep -q 'FIX: SUBSCRIBE 201 -> sip:209@pbx.test event=dialog expires=900 accept=<null>' \
       "$DIR/kamailio.log" || fail "SUBSCRIBE not as expected (Event, Expires 900, no Accept)"
}

fn="case_$CASE"
declare -F "$fn" >/dev/null || { echo "unknown case $CASE" >&2; exit 2; }
"$fn"
note "passed"

# shellcheck shell=bash disable=SC2154
# `make demo` as its user sees it (sourced by session.sh): the demo's script shows the program
# "Online" as extension 201; a call to 202 hears the greeting and then its own voice (a 1000 Hz
# tone on the microphone comes back on the speaker); closing the window ends the demo cleanly,
# leaving no process, no folder and no stored password behind.

demo=$DIR/demo
program=$BUILD/src/app/quorvix-zadi
log=$demo/profile/log/zadi.log
mapfile -t before < <(namespace_pids)

began=$SECONDS
ZADI_DEMO_DIR=$demo bash "$ROOT/scripts/demo.sh" "$BUILD" >"$DIR/demo.out" 2>&1 &
demo_pid=$!
wait_until 90 grep -qx 'estado: Online' "$log"
online=$((SECONDS - began))
wait_until 10 grep -q "Online em" "$DIR/demo.out"

# While the demo runs its password is in the session's secret store.
service="Quorvix Zadi $(printf %s "$(realpath "$demo/profile")" | sha256sum | cut -c1-16)"
stored() { secret-tool search --all server "$service" 2>&1 | grep -q '^secret = '; }
stored || fail "no password of the demo's profile in the secret store under \"$service\""

speak 1000
calling=$SECONDS
"$program" --profile "$demo/profile" tel:202 || fail "the link to 202 was not handed to the demo's window"
wait_until 30 grep -q '"event":"echo"' "$demo/echo.out"
listen "$DIR/heard.wav" 3 || fail "nothing recorded from the speaker"
tone_in "$DIR/heard.wav" 1000 || fail "the echo did not bring the caller's tone back"
note "Online after $online s; greeting over and echo flowing $((SECONDS - calling - 3)) s after dialling"

running=$(cat "$demo/pids" "$demo/pbx/kamailio.pid" "$demo/pbx/rtpengine.pid")
close_window || fail "no window to close"
finish "$demo_pid" 30 || fail "the demo ended with status $? after its window closed"
kill "$speak_pid" 2>/dev/null
wait "$speak_pid" 2>/dev/null
for pid in $running; do gone "$pid" || fail "process $pid of the demo still runs"; done
left=$(strays "${before[@]}")
[[ -z "$left" ]] || fail "left running: $left"
[[ ! -e "$demo" ]] || fail "the demo's folder $demo is still there"
stored && fail "the demo's password is still in the secret store"
grep -q 'janela fechada' "$DIR/demo.out" || fail "the demo did not say it ended"

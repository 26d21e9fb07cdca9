# shellcheck shell=bash
# Telephone links in the real program (sourced by session.sh), against the rig's PBX: a link
# given at start is dialled once the line registers; a second launch hands its link to the
# running program, whose window comes forward, and ends; xdg-open reaches it once the package's desktop entry is the
# registered handler. Links with shell metacharacters, newlines or 120 KB of text run no
# command and crash nothing. Each dialled extension is registered by nobody, so the PBX refuses
# the call at once; the proxy's log shows which INVITEs the program sent.

rig=$DIR/pbx
export PATH="$BUILD/src/app:$PATH" ZADI_PROFILE="$DIR/profile"
bash "$ROOT/tests/interop/rig/start.sh" "$rig" >"$DIR/rig.out" 2>&1 || fail "the PBX did not start"
pin=$(openssl x509 -noout -fingerprint -sha256 -in "$rig/tls/cert.pem" | cut -d= -f2)
cat >"$DIR/201.json" <<JSON
{"user": "201", "password": "secret201", "domain": "pbx.test", "wss": "wss://127.0.0.1:8443",
 "pinnedCertificate": "$pin"}
JSON
log=$DIR/profile/log/zadi.log
mkdir -p "$XDG_DATA_HOME/applications"
cp "$ROOT/packaging/linux/com.quorvix.Zadi.desktop" "$XDG_DATA_HOME/applications/"

# invites: the extensions the program's INVITEs went to, in order, one a line
invites() {
  sed -n 's/.*FIX: INVITE 201 -> \([^ ]*\) .*Call-ID=\(.*\)$/\2 \1/p' "$rig/kamailio.log" |
    awk '!seen[$1]++ { print $2 }'
}
calls_over() { [[ $(grep -cE '^chamada .*: (failed|ended) ' "$log") -ge $1 ]]; }
# launch LINK...: a second start of the program; it hands over LINKs and ends with status 0
launch() {
  timeout 60 quorvix-zadi "$@" >>"$DIR/launches.out" 2>&1 || fail "a second launch ended with status $?"
}

began=$SECONDS
quorvix-zadi --provision "$DIR/201.json" tel:202 >"$DIR/zadi.out" 2>&1 &
zadi_pid=$!
wait_until 60 calls_over 1
note "the link given at start dialled $((SECONDS - began)) s after the start"
registered=$(grep -n 'FIX: REGISTER 201 ' "$rig/kamailio.log" | head -n 1 | cut -d: -f1)
dialled=$(grep -n 'FIX: INVITE 201 -> 202 ' "$rig/kamailio.log" | head -n 1 | cut -d: -f1)
if [[ -z "$registered" || -z "$dialled" ]] || (( dialled < registered )); then
  fail "the link given at start was not dialled after registering"
fi

# Another window covers the program's and has the focus; a second launch brings the program's
# window forward.
active_window() { xprop -id "$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')" WM_NAME; }
xmessage -name cover -geometry 1280x800+0+0 "outra janela" 2>/dev/null &
cover_pid=$!
wait_until 15 eval 'active_window | grep -q "\"cover\""'
launch sip:203@pbx.test
wait_until 30 calls_over 2
wait_until 15 eval 'active_window | grep -q "\"Quorvix Zadi\""'
kill "$cover_pid"

launch $'tel:205;$(touch ~/pwned)\n`touch ~/pwned`|touch ~/pwned'
wait_until 30 calls_over 3
launch "tel:$(head -c 120000 /dev/zero | tr '\0' 9)" 'callto:206&&touch ~/pwned'
wait_until 30 calls_over 4

xdg-mime default com.quorvix.Zadi.desktop x-scheme-handler/tel x-scheme-handler/sip \
  x-scheme-handler/sips x-scheme-handler/callto
[[ "$(xdg-mime query default x-scheme-handler/tel)" == com.quorvix.Zadi.desktop ]] ||
  fail "the desktop entry is not the handler of tel: links"
timeout 60 xdg-open 'tel:204;$(touch ~/pwned)`touch ~/pwned`' || fail "xdg-open ended with status $?"
wait_until 30 calls_over 5

[[ "$(invites | tr '\n' ' ')" == "202 203 205 206 204 " ]] ||
  fail "INVITEs went to '$(invites | tr '\n' ' ')', not to 202 203 205 206 204 once each"
[[ ! -e "$HOME/pwned" ]] || fail "a link ran a shell command"
gone "$zadi_pid" && fail "the program ended"
[[ "$(grep '^estado: ' "$log" | tail -n 1)" == "estado: Online" ]] || fail "the line is no longer Online"
note "every link in $((SECONDS - began)) s"
close_window || fail "no window to close"
finish "$zadi_pid" 30 || fail "the program ended with status $? after its window closed"

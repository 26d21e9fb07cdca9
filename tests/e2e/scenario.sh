# shellcheck shell=bash
# One end-to-end scenario (sourced by tests/desktop/session.sh, which gives it the desktop: a
# network namespace with only loopback, Xvfb with openbox, a session bus with an unlocked keyring
# and a private PulseAudio). Here come the rest: the SIP rig (wss://127.0.0.1:8443, pbx.test), the
# central-server simulator under the name central.zadi.test, both trusted like the system's
# own authorities, two more sinks ("headset", and "far" where the far ends play), the
# accessibility bus, and then the Python scenario $ZADI_E2E_SCENARIO (scenarios/NAME.py).
E2E=$ROOT/tests/e2e
SCENARIO=${ZADI_E2E_SCENARIO:?which scenario: ZADI_E2E_SCENARIO=NAME}
# Debian's interpreter: python3-pyatspi is installed for it, not for one earlier on PATH.
PY=/usr/bin/python3
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "missing at-spi2-core: run scripts/install-deps.sh test"
"$PY" -c 'import pyatspi' 2>/dev/null || fail "missing python3-pyatspi: run scripts/install-deps.sh test"
mkdir -p "$DIR/logs"

bash "$ROOT/tests/interop/rig/start.sh" "$DIR/rig" >"$DIR/logs/rig.out" 2>&1 || fail "the SIP rig did not start"

pactl load-module module-null-sink sink_name=headset sink_properties=device.description=Headset >/dev/null
pactl load-module module-null-sink sink_name=far sink_properties=device.description=Outro-lado >/dev/null

# The program names the simulator on its command line (zadi_e2e.app.Program): the build itself
# has no central server.
CENTRAL_HOST=central.zadi.test
mkfifo "$DIR/sim.in"
"$PY" "$ROOT/tools/central-sim/central_sim.py" --host 127.0.0.1 --port 8090 --cert-dir "$DIR/sim" \
  --name "$CENTRAL_HOST" --name pbx.test --allow-domain 127.0.0.1 --allow-domain pbx.test \
  <"$DIR/sim.in" >"$DIR/sim.out" 2>"$DIR/logs/sim.err" &
exec 7>"$DIR/sim.in" # keeps the simulator's control channel open; the scenario writes to it too
sim_ready() { grep -q '"event": *"ready"' "$DIR/sim.out"; }
wait_until 20 sim_ready

# The central host is this loopback, and the rig's and the simulator's certificates are trusted;
# both mounts are seen only inside this session's mount namespace.
{ cat /etc/hosts; echo "127.0.0.1 $CENTRAL_HOST"; } >"$DIR/hosts"
mount --bind "$DIR/hosts" /etc/hosts || fail "cannot mount the hosts file"
mkdir -p "$DIR/certs"
cp -a /etc/ssl/certs/. "$DIR/certs/"
cp "$DIR/rig/tls/cert.pem" "$DIR/certs/zadi-e2e-rig.pem"
cp "$DIR/sim/ca.pem" "$DIR/certs/zadi-e2e-central.pem"
cat "$DIR/certs/zadi-e2e-rig.pem" "$DIR/certs/zadi-e2e-central.pem" >>"$DIR/certs/ca-certificates.crt"
openssl rehash "$DIR/certs" >/dev/null 2>&1 || fail "openssl rehash failed"
mount --bind "$DIR/certs" /etc/ssl/certs || fail "cannot mount the certificates"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$DIR/logs/at-spi.log" 2>&1 &

export ZADI_E2E_DIR=$DIR ZADI_E2E_BUILD=$BUILD ZADI_E2E_ROOT=$ROOT ZADI_E2E_SIM_IN=$DIR/sim.in
export ZADI_E2E_SIM_OUT=$DIR/sim.out ZADI_E2E_CENTRAL_HOST=$CENTRAL_HOST
export PYTHONPATH="$E2E${PYTHONPATH:+:$PYTHONPATH}"
"$PY" "$E2E/scenarios/$SCENARIO.py" || fail "the scenario failed (files in $DIR)"
bash "$ROOT/tests/interop/rig/stop.sh" "$DIR/rig" >/dev/null 2>&1

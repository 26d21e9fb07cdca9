#!/usr/bin/env bash
# `make demo`: the phone against the project's local PBX, nothing else to set up. Starts Kamailio
# and rtpengine on 127.0.0.1 (the interop rig, on ports of its own), extension 202 as an echo (a
# spoken greeting, then the caller's own voice back) and the program in a throw-away profile
# signed in to extension 201; when the window closes it stops all of them by PID and removes the
# profile and the password it stored. Runs as the desktop user, without root.
#   demo.sh BUILD [link...]     (BUILD holds src/app/quorvix-zadi; links go to the program)
# Environment: ZADI_DEMO_DIR the run folder (made afresh; default a new one under /tmp);
# ZADI_SIP_PEER_WORK where the echo's npm packages go (default BUILD/sip-peer); SIP_PORT WS_PORT
# WSS_PORT RTPE_NG_PORT RTPE_CLI_PORT RTP_PORT_MIN RTP_PORT_MAX the PBX's ports.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?uso: demo.sh BUILD [link...]}")
shift
program=$build/src/app/quorvix-zadi
rig=$root/tests/interop/rig
peer_work=${ZADI_SIP_PEER_WORK:-$build/sip-peer}
export SIP_PORT=${SIP_PORT:-25060} WS_PORT=${WS_PORT:-25080} WSS_PORT=${WSS_PORT:-25443}
export RTPE_NG_PORT=${RTPE_NG_PORT:-25222} RTPE_CLI_PORT=${RTPE_CLI_PORT:-25900}
export RTP_PORT_MIN=${RTP_PORT_MIN:-36000} RTP_PORT_MAX=${RTP_PORT_MAX:-36499}
# Kamailio and `ip` live in /usr/sbin, outside an ordinary user's PATH.
export PATH=$PATH:/usr/sbin:/sbin
GREETING="Eco do Quorvix Zadi. Fale, e ouça a sua voz."

say() { printf 'demo: %s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }

for tool in kamailio kamcmd rtpengine rtpengine-ctl openssl sqlite3 node npm ss; do
  command -v "$tool" >/dev/null || die "falta o comando $tool: use \`make demo\`, que instala o necessário"
done
[[ -x "$program" ]] || die "programa não encontrado em $program: use \`make demo\`, que o compila"
for port in "$SIP_PORT" "$WS_PORT" "$WSS_PORT" "$RTPE_NG_PORT" "$RTPE_CLI_PORT"; do
  [[ -z "$(ss -Htuln "sport = :$port")" ]] ||
    die "a porta $port de 127.0.0.1 já está em uso; escolha outras (veja o início de scripts/demo.sh)"
done

dir=${ZADI_DEMO_DIR:-$(mktemp -d /tmp/zadi-demo.XXXXXX)}
{ mkdir -p "$dir" && chmod 700 "$dir"; } || die "não consegui criar $dir"
[[ -z "$(ls -A "$dir")" ]] || die "$dir não está vazia"
profile=$dir/profile
# The processes the clean-up stops, one a line (stop.sh stops the PBX's own).
: >"$dir/pids"
keep_logs=1

stop_pid() { # PID: SIGTERM, SIGKILL after 5 s
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
}

cleanup() {
  trap - EXIT INT TERM HUP
  local pid
  while read -r pid; do stop_pid "$pid"; done < <(tac "$dir/pids")
  bash "$rig/stop.sh" "$dir/pbx"
  # The profile's password in the desktop's secret store goes with the profile.
  if [[ -d "$profile" ]] && command -v secret-tool >/dev/null; then
    local key
    key=$(printf %s "$(realpath "$profile")" | sha256sum | cut -c1-16)
    timeout 10 secret-tool clear server "Quorvix Zadi $key" 2>/dev/null
  fi
  if [[ "$keep_logs" == 0 ]]; then
    rm -rf "$dir"
  else
    say "registros mantidos em $dir"
  fi
}
trap cleanup EXIT
# Interrupted by its user (Ctrl+C): an ordinary end.
trap 'keep_logs=0; exit 130' INT TERM HUP

fail() { # MESSAGE [LOG...]: the message and the ends of the logs, then the clean-up
  local log
  for log in "${@:2}"; do [[ -s "$log" ]] && { echo "--- $log"; tail -n 20 "$log"; } >&2; done
  die "$1"
}

began=$SECONDS
say "preparando o ramal de eco (pacotes npm na primeira vez)…"
bash "$root/tests/interop/sip-peer/prepare.sh" "$peer_work" >"$dir/npm.log" 2>&1 ||
  fail "não consegui instalar os pacotes npm do ramal de eco" "$dir/npm.log"
greeting=()
if command -v espeak-ng >/dev/null &&
   espeak-ng -v pt-br -s 160 -w "$dir/greeting.wav" "$GREETING" 2>"$dir/espeak.log"; then
  greeting=(--greeting "$dir/greeting.wav")
else
  say "sem espeak-ng: o ramal 202 atende sem saudação"
fi

say "iniciando o PABX local (Kamailio e rtpengine em 127.0.0.1:$WSS_PORT)…"
bash "$rig/start.sh" "$dir/pbx" >"$dir/pbx.log" 2>&1 ||
  fail "o PABX local não iniciou" "$dir/pbx.log" "$dir/pbx/kamailio.log" "$dir/pbx/rtpengine.log"
wss=wss://127.0.0.1:$WSS_PORT

printf 'secret202\n' >"$dir/pw202"
node "$peer_work/sip-peer/peer.js" --ws "$wss" --domain pbx.test --user 202 \
  --password-file "$dir/pw202" --answer --serve --echo "${greeting[@]}" \
  >"$dir/echo.out" 2>"$dir/echo.err" &
echo_pid=$!
echo "$echo_pid" >>"$dir/pids"

pin=$(openssl x509 -noout -fingerprint -sha256 -in "$dir/pbx/tls/cert.pem" | cut -d= -f2)
cat >"$dir/201.json" <<JSON
{"user": "201", "password": "secret201", "domain": "pbx.test", "wss": "$wss",
 "name": "Demonstração", "pinnedCertificate": "$pin"}
JSON
say "abrindo o Quorvix Zadi como ramal 201…"
"$program" --profile "$profile" --provision "$dir/201.json" "$@" >"$dir/zadi.out" 2>&1 &
zadi_pid=$!
echo "$zadi_pid" >>"$dir/pids"
for _ in $(seq 1 100); do
  grep -q '"event":"registered"' "$dir/echo.out" && break
  kill -0 "$echo_pid" 2>/dev/null || break
  sleep 0.2
done
grep -q '"event":"registered"' "$dir/echo.out" || fail "o ramal de eco não se registrou" "$dir/echo.err"

while kill -0 "$zadi_pid" 2>/dev/null; do
  if grep -q '^estado: Online$' "$profile/log/zadi.log" 2>/dev/null; then
    say "ramal 201 Online em $((SECONDS - began)) s. Ligue para 202: uma saudação, depois o eco"
    say "da sua voz. Feche a janela para encerrar a demonstração."
    break
  fi
  sleep 0.2
done
wait "$zadi_pid"
status=$?
if [[ "$status" == 0 ]]; then
  keep_logs=0
  say "janela fechada: PABX e ramal de eco encerrados"
else
  fail "o programa terminou com o código $status" "$dir/zadi.out"
fi

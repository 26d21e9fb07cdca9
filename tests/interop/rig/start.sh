#!/usr/bin/env bash
# Starts the interop fixture on 127.0.0.1 in DIR: rtpengine (userspace, loopback only, unless
# it still runs there), then Kamailio with a self-signed certificate (the one already in DIR, if
# any), its config from kamailio.cfg.in and the presence schema. Returns once both answer their
# control sockets. stop.sh stops them by PID.
#   start.sh DIR   (environment: SIP_PORT WS_PORT WSS_PORT RTPE_NG_PORT RTPE_CLI_PORT
#                   RTP_PORT_MIN RTP_PORT_MAX MIN_EXPIRES KAMAILIO_DEBUG)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
DIR="${1:?usage: start.sh DIR}"
SIP_PORT="${SIP_PORT:-5060}" WS_PORT="${WS_PORT:-8080}" WSS_PORT="${WSS_PORT:-8443}"
RTPE_NG_PORT="${RTPE_NG_PORT:-22222}" RTPE_CLI_PORT="${RTPE_CLI_PORT:-9900}"
RTP_PORT_MIN="${RTP_PORT_MIN:-35000}" RTP_PORT_MAX="${RTP_PORT_MAX:-35999}"
MIN_EXPIRES="${MIN_EXPIRES:-30}" KAMAILIO_DEBUG="${KAMAILIO_DEBUG:-2}" DOMAIN=pbx.test
die() { echo "start.sh: $*" >&2; exit 1; }
mkdir -p "$DIR/run" "$DIR/tls"
chmod 700 "$DIR"
ip -o link show lo | grep -q UP || ip link set lo up

if [[ ! -s "$DIR/tls/cert.pem" ]]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 \
    -keyout "$DIR/tls/key.pem" -out "$DIR/tls/cert.pem" -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:$DOMAIN" \
    -addext "basicConstraints=critical,CA:TRUE" >/dev/null 2>&1 || die "openssl failed"
  chmod 600 "$DIR/tls/key.pem"
fi
cat > "$DIR/tls.cfg" <<TLS
[server:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
private_key = $DIR/tls/key.pem
certificate = $DIR/tls/cert.pem
TLS

rm -f "$DIR/presence.sqlite"
cat /usr/share/kamailio/db_sqlite/standard-create.sql /usr/share/kamailio/db_sqlite/presence-create.sql \
  | sqlite3 "$DIR/presence.sqlite" || die "cannot create the presence schema"

users=""
while read -r ext pw _; do
  [[ -z "${ext:-}" || "$ext" == \#* ]] && continue
  [[ "$ext" =~ ^[0-9]+$ && "$pw" =~ ^[A-Za-z0-9]+$ ]] || die "bad line in users.txt: $ext"
  users+="	\$sht(users=>$ext) = \"$pw\";\\n"
done < "$HERE/users.txt"
sed -e "s|@RUNDIR@|$DIR|g" -e "s|@DOMAIN@|$DOMAIN|g" -e "s|@SIP_PORT@|$SIP_PORT|g" \
    -e "s|@WS_PORT@|$WS_PORT|g" -e "s|@WSS_PORT@|$WSS_PORT|g" -e "s|@DEBUG@|$KAMAILIO_DEBUG|g" \
    -e "s|@RTPE_NG_PORT@|$RTPE_NG_PORT|g" -e "s|@MIN_EXPIRES@|$MIN_EXPIRES|g" -e "s|@AUTH_SECRET@|$(openssl rand -hex 12)|g" \
    -e "s|@USERS_INIT@|$users|" "$HERE/kamailio.cfg.in" > "$DIR/kamailio.cfg"

rtpengine_up() { rtpengine-ctl -ip "127.0.0.1:$RTPE_CLI_PORT" list numsessions >/dev/null 2>&1; }
alive() { kill -0 "$(cat "$DIR/$1.pid")" 2>/dev/null; }

# rtpengine first: Kamailio pings it at start. No kernel forwarding (--table=-1), no system
# configuration file. One still running in DIR (Kamailio restarted alone) keeps its calls.
if [[ ! -s "$DIR/rtpengine.pid" ]] || ! alive rtpengine; then
  setsid rtpengine --config-file=none --foreground --log-stderr --table=-1 --interface=127.0.0.1 \
    --listen-ng="127.0.0.1:$RTPE_NG_PORT" --listen-cli="127.0.0.1:$RTPE_CLI_PORT" \
    --port-min="$RTP_PORT_MIN" --port-max="$RTP_PORT_MAX" --timeout=60 --delete-delay=0 \
    --log-level=6 </dev/null >>"$DIR/rtpengine.log" 2>&1 &
  echo $! > "$DIR/rtpengine.pid"
  for _ in $(seq 1 100); do
    rtpengine_up && break
    alive rtpengine || { tail -20 "$DIR/rtpengine.log" >&2; die "rtpengine exited"; }
    sleep 0.1
  done
fi

setsid kamailio -f "$DIR/kamailio.cfg" -P "$DIR/kamailio.pid.daemon" -DD -E \
  </dev/null >>"$DIR/kamailio.log" 2>&1 &
echo $! > "$DIR/kamailio.pid"
for _ in $(seq 1 100); do
  if kamcmd -s "unix:$DIR/run/kamailio_ctl" core.uptime >/dev/null 2>&1 &&
     ss -Htln "sport = :$WSS_PORT" | grep -q . && rtpengine_up; then
    exit 0
  fi
  alive kamailio && alive rtpengine || break
  sleep 0.1
done
tail -20 "$DIR/kamailio.log" "$DIR/rtpengine.log" >&2
die "kamailio and rtpengine did not both come up"

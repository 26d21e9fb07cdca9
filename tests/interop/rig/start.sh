#!/usr/bin/env bash
# Starts the interop fixture's Kamailio on 127.0.0.1 in DIR: self-signed certificate, config
# from kamailio.cfg.in, the presence schema. Returns once the server answers its control socket.
#   start.sh DIR        (environment: SIP_PORT WS_PORT WSS_PORT MIN_EXPIRES KAMAILIO_DEBUG)
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
DIR="${1:?usage: start.sh DIR}"
SIP_PORT="${SIP_PORT:-5060}" WS_PORT="${WS_PORT:-8080}" WSS_PORT="${WSS_PORT:-8443}"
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
    -e "s|@MIN_EXPIRES@|$MIN_EXPIRES|g" -e "s|@AUTH_SECRET@|$(openssl rand -hex 12)|g" \
    -e "s|@USERS_INIT@|$users|" "$HERE/kamailio.cfg.in" > "$DIR/kamailio.cfg"

setsid kamailio -f "$DIR/kamailio.cfg" -P "$DIR/kamailio.pid.daemon" -DD -E \
  </dev/null >>"$DIR/kamailio.log" 2>&1 &
echo $! > "$DIR/kamailio.pid"
for _ in $(seq 1 100); do
  if kamcmd -s "unix:$DIR/run/kamailio_ctl" core.uptime >/dev/null 2>&1 &&
     ss -Htln "sport = :$WSS_PORT" | grep -q .; then
    exit 0
  fi
  kill -0 "$(cat "$DIR/kamailio.pid")" 2>/dev/null || break
  sleep 0.1
done
tail -20 "$DIR/kamailio.log" >&2
die "kamailio did not come up"

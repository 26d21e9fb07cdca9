#!/usr/bin/env bash
# Stops the Kamailio that start.sh recorded in DIR (its own process group), SIGTERM then SIGKILL.
#   stop.sh DIR [KILL]   (KILL: SIGKILL at once, as a crash would)
set -uo pipefail
DIR="${1:?usage: stop.sh DIR [KILL]}"
[[ -s "$DIR/kamailio.pid" ]] || exit 0
pid="$(cat "$DIR/kamailio.pid")"
rm -f "$DIR/kamailio.pid"
[[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */kamailio ]] || exit 0
if [[ "${2:-}" == KILL ]]; then
  kill -KILL -- "-$pid" 2>/dev/null
else
  kill -TERM -- "-$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null
fi
for _ in $(seq 1 50); do pgrep -g "$pid" >/dev/null || break; sleep 0.1; done
pgrep -g "$pid" >/dev/null && kill -KILL -- "-$pid" 2>/dev/null
exit 0

#!/usr/bin/env bash
# Stops the Kamailio and the rtpengine that start.sh recorded in DIR (each the leader of its own
# process group), SIGTERM then SIGKILL.
#   stop.sh DIR [KILL] [kamailio]   (KILL: SIGKILL at once, as a crash would; kamailio: only it)
set -uo pipefail
DIR="${1:?usage: stop.sh DIR [KILL]}"

stop_group() { # PIDFILE EXE
  [[ -s "$1" ]] || return 0
  local pid
  pid="$(cat "$1")"
  rm -f "$1"
  [[ "$pid" =~ ^[0-9]+$ && "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */"$2" ]] || return 0
  if [[ "${MODE:-}" == KILL ]]; then
    kill -KILL -- "-$pid" 2>/dev/null
  else
    kill -TERM -- "-$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  for _ in $(seq 1 50); do pgrep -g "$pid" >/dev/null || break; sleep 0.1; done
  pgrep -g "$pid" >/dev/null && kill -KILL -- "-$pid" 2>/dev/null
  return 0
}

MODE="${2:-}"
stop_group "$DIR/kamailio.pid" kamailio
[[ "${3:-}" == kamailio ]] || stop_group "$DIR/rtpengine.pid" rtpengine
exit 0

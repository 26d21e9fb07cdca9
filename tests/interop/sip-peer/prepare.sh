#!/usr/bin/env bash
# Copies the peer into WORK/sip-peer and runs `npm ci` there whenever its package-lock.json
# changed (that needs the network); one preparation of WORK at a time (flock).
#   prepare.sh WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: prepare.sh WORK}
mkdir -p "$work/sip-peer"
(
  flock 9
  find "$here" -maxdepth 1 -type f \( -name '*.js' -o -name '*.json' \) -exec cp {} "$work/sip-peer/" \;
  cmp -s "$work/sip-peer/package-lock.json" "$work/installed-lock.json" && exit 0
  (cd "$work/sip-peer" && npm ci --no-audit --no-fund --loglevel=error >&2)
  cp "$work/sip-peer/package-lock.json" "$work/installed-lock.json"
) 9> "$work.lock"

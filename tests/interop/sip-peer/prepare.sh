#!/usr/bin/env bash
# Copies the peer into WORK/sip-peer and runs `npm ci` there whenever its package-lock.json
# changed (that needs the network); one preparation of WORK at a time (flock). Other cases may be
# running the peer from WORK meanwhile: a file is replaced only when it changed, and by renaming
# a complete copy over it, so that no peer ever starts from a half-written file.
#   prepare.sh WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: prepare.sh WORK}
mkdir -p "$work/sip-peer"
(
  flock 9
  for file in "$here"/*.js "$here"/*.json; do
    target="$work/sip-peer/$(basename "$file")"
    cmp -s "$file" "$target" && continue
    cp "$file" "$target.new" && mv -f "$target.new" "$target"
  done
  cmp -s "$work/sip-peer/package-lock.json" "$work/installed-lock.json" && exit 0
  (cd "$work/sip-peer" && npm ci --no-audit --no-fund --loglevel=error >&2)
  cp "$work/sip-peer/package-lock.json" "$work/installed-lock.json"
) 9> "$work.lock"

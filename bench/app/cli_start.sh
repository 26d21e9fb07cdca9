#!/usr/bin/env bash
# zadi-cli's start on the project's PBX rig: from the start of the process to the first REGISTER
# at the PBX and to the registration, processor time and shared libraries by the first REGISTER,
# and resident memory once registered; for `register` over ws: and wss: and for `answer` (which
# has calls to take) over wss:. One warm-up start per case is not counted. With strace
# installed, one more start per case counts the shared libraries and certificate files opened.
# Needs root.
#   bench/app/cli_start.sh BUILD [RUNS]
# ZADI_BENCH_JSON=FILE keeps every run's figures as JSON lines.
set -uo pipefail
source "$(dirname "$0")/rig_env.sh"
BUILD="$(cd "${1:?usage: cli_start.sh BUILD [RUNS]}" && pwd)"
RUNS="${2:-5}"
in_namespace "$@"

CLI="$BUILD/tools/zadi-cli/zadi-cli"
[[ -x "$CLI" ]] || { echo "build zadi-cli in $BUILD" >&2; exit 1; }
start_rig
start_sound phone
printf 'secret201\n' > "$DIR/pw201" && chmod 600 "$DIR/pw201"
JSON="${ZADI_BENCH_JSON:-$DIR/runs.json}"
rc=0
for case in "register ws://127.0.0.1:8080" "register $WSS" "answer $WSS"; do
  set -- $case
  args=("$1" --ws-url "$2" --domain pbx.test --user 201 --password-file "$DIR/pw201"
        --pin-certificate "$PIN")
  echo "== zadi-cli $case"
  : > "$DIR/case.json"
  for run in $(seq 0 "$RUNS"); do
    out="$DIR/case.json"
    [[ "$run" == 0 ]] && out=/dev/null
    /usr/bin/python3 "$BENCH_APP/cli_start_probe.py" --kamailio-log "$DIR/kamailio.log" \
      -- "$CLI" "${args[@]}" >> "$out" || { rc=1; tail -n 1 "$out" >&2; }
    sleep 0.5
  done
  /usr/bin/python3 "$BENCH_APP/summarize.py" "$DIR/case.json"
  sed "s|^{|{\"case\": \"$case\", |" "$DIR/case.json" >> "$JSON"
  if command -v strace >/dev/null; then
    # timeout's own opens (its first lines) are left out
    strace -f -qq -e trace=openat -o "$DIR/trace" timeout -s INT 3 "$CLI" "${args[@]}" >/dev/null 2>&1
    grep -v "^$(head -c 20 "$DIR/trace" | cut -d' ' -f1) " "$DIR/trace" | grep -v ENOENT > "$DIR/opened"
    printf '  traced start: %s shared libraries opened, %s files of /etc/ssl/certs opened\n' \
      "$(grep -c '\.so[.0-9]*"' "$DIR/opened")" "$(grep -c '"/etc/ssl/certs/' "$DIR/opened")"
  fi
done
exit $rc

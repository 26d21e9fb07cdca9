#!/usr/bin/env bash
# Runs one end-to-end scenario by hand: run_e2e.sh SCENARIO BUILD_DIR (root; ZADI_DESKTOP_KEEP=1
# keeps the run folder of a passed scenario, a failed one is always kept).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export ZADI_E2E_SCENARIO=${1:?usage: run_e2e.sh SCENARIO BUILD_DIR}
exec bash "$HERE/../desktop/session.sh" "$HERE/scenario.sh" "${2:?usage: run_e2e.sh SCENARIO BUILD_DIR}"

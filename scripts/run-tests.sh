#!/usr/bin/env bash
# Runs every CTest label of a built test tree inside the private test environment.
set -euo pipefail
build=${1:-build-test}
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/test-env.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

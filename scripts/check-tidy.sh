#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy on every C++ source file of src/, as the test
# build compiles it (its compile_commands.json); fails on any finding. Compiler warnings are left
# to the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: $build/compile_commands.json is missing; build first (make build-test)" >&2
    exit 1
fi
status=0
run-clang-tidy-14 -p "$build" -j "$jobs" -quiet -extra-arg=-w "$PWD/src/.*\.cpp\$" \
    >"$build/tidy.log" 2>&1 || status=$?
grep -vE '^(clang-tidy|[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)' \
    "$build/tidy.log" || true
exit "$status"

#!/usr/bin/env bash
# Runs the unit test programs named after the build folder, built with ThreadSanitizer, inside the
# private test environment; any data race it reports fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1"
status=0
for name in "$@"; do
    program=$(find "$build/tests/unit" -type f -name "$name" -perm -u+x | head -1)
    if [ -z "$program" ]; then
        echo "tsan: $name was not built" >&2
        exit 1
    fi
    echo "tsan: $name"
    bash scripts/test-env.sh "$program" --gtest_brief=1 || status=1
done
exit "$status"

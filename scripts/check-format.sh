#!/usr/bin/env bash
# Fails, naming each file and line, when a tracked C++ file does not match .clang-format.
# The layout is clang-format 14's (Debian 12's clang-format-14): other versions lay out some
# constructs differently, so they are refused rather than trusted.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."
pinned=14
tool=$(command -v "clang-format-$pinned" || command -v clang-format || true)
if [ -z "$tool" ]; then
    echo "check-format: clang-format $pinned is not installed (apt install clang-format-$pinned)" >&2
    exit 1
fi
version=$("$tool" --version | sed -nE 's/.*version ([0-9]+)\..*/\1/p')
if [ "$version" != "$pinned" ]; then
    echo "check-format: $tool is version ${version:-unknown}; the layout is clang-format $pinned's" >&2
    exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$tool" --dry-run --Werror

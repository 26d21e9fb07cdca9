#!/usr/bin/env bash
# Builds the Debian package of a built tree into a scratch folder and checks it.
set -euo pipefail
build=$1 check=$2
out=$(mktemp -d /tmp/zadi-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" ||
  { cat "$out/cpack.log" >&2; exit 1; }
bash "$check" "$out"/quorvix-zadi_*.deb

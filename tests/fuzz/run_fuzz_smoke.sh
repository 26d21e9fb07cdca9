#!/usr/bin/env bash
# Builds the fuzzers with clang (incrementally) and runs each for a while on a copy of its seed
# corpus. Fails on any crash, leak, hang or sanitizer report.
#   run_fuzz_smoke.sh <repository root> <build folder> <seconds per fuzzer>
set -euo pipefail
src=$1
build=$2
seconds=${3:-30}
here=$src/tests/fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here/project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ -DZADI_SOURCE_DIR="$src" "${launcher[@]}" >/dev/null
cmake --build "$build" -j 2 >/dev/null

run() {
    local fuzzer=$1 seeds=$2 dict=${3:-$here/sip.dict}
    local corpus="$build/corpus-$fuzzer" log="$build/$fuzzer.log"
    rm -rf "$corpus" && mkdir -p "$corpus"
    local rc=0
    "$build/$fuzzer" "$corpus" "$seeds" -dict="$dict" -max_total_time="$seconds" \
        -timeout=5 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$build/$fuzzer-" >"$log" 2>&1 || rc=$?
    echo "== $fuzzer (${seconds}s): $(grep -E '^stat::number_of_executed_units' "$log" || true)"
    if [ "$rc" -ne 0 ]; then
        tail -n 60 "$log"
        echo "$fuzzer failed (exit $rc); the input is saved under $build/$fuzzer-*"
        return "$rc"
    fi
}

run sip_message_fuzzer "$src/tests/fixtures/sip-torture"
run digest_challenge_fuzzer "$here/corpus/digest"
run websocket_frame_fuzzer "$here/corpus/websocket"
run sdp_offer_fuzzer "$here/corpus/sdp" "$here/sdp.dict"
run json_reader_fuzzer "$here/corpus/json" "$here/json.dict"
run provisioning_fuzzer "$here/corpus/provisioning" "$here/json.dict"
run stored_records_fuzzer "$here/corpus/stored" "$here/json.dict"
run http_reply_fuzzer "$here/corpus/http_reply" "$here/http.dict"

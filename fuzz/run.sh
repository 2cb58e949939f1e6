#!/usr/bin/env bash
# Fuzzes one target for SECONDS (default 60) in one process, starting from its seed corpus in
# fuzz/corpus/TARGET:
#   fuzz/run.sh [SECONDS] [TARGET]      TARGET: http_exchange (default), event_stream or launch_request
# Builds with clang, libFuzzer, AddressSanitizer and UBSan into build-fuzz/ (the fuzz preset). New
# inputs collect in build-fuzz/corpus/TARGET, crashing inputs in build-fuzz/findings; reproduce one
# with: build-fuzz/fuzz/TARGET_fuzzer FILE
set -euo pipefail
seconds="${1:-60}"
target="${2:-http_exchange}"
cd "$(dirname "$0")/.."
build=build-fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzzer" --parallel 2

mkdir -p "$build/corpus/$target" "$build/findings"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Up to a little over the 16384-byte head limit, so that dropped heads are reached too. A
# /playback input waits for the playback queue's thread: allow for a busy machine before calling
# an input hung.
exec "$build/fuzz/${target}_fuzzer" "$build/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=17000 -timeout=30 \
    -artifact_prefix="$build/findings/" -print_final_stats=1

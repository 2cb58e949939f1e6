#!/usr/bin/env bash
# Fuzzes the request exchange for SECONDS (default 60) in one process, starting from the seed
# corpus in fuzz/corpus. Builds with clang, libFuzzer, AddressSanitizer and UBSan into build-fuzz/
# (override with HUMMINGTIDE_FUZZ_BUILD_DIR). New inputs collect in <build>/corpus, crashing
# inputs in <build>/findings; reproduce one with: <build>/fuzz/http_exchange_fuzzer FILE
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
build="${HUMMINGTIDE_FUZZ_BUILD_DIR:-build-fuzz}"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DHUMMINGTIDE_BUILD_APP=OFF -DHUMMINGTIDE_BUILD_BENCH=OFF -DHUMMINGTIDE_BUILD_TESTS=OFF \
    -DHUMMINGTIDE_BUILD_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target http_exchange_fuzzer --parallel 2

mkdir -p "$build/corpus" "$build/findings"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Up to a little over the 16384-byte head limit, so that dropped heads are reached too. A
# /playback input waits for the playback queue's thread: allow for a busy machine before calling
# an input hung.
exec "$build/fuzz/http_exchange_fuzzer" "$build/corpus" fuzz/corpus \
    -max_total_time="$seconds" -max_len=17000 -timeout=30 \
    -artifact_prefix="$build/findings/" -print_final_stats=1

#!/usr/bin/env bash
# Runs every fuzzer of a clang fuzz build for a given time, several at once, one core each,
# and prints per fuzzer the executions, the time and the inputs that failed.
#
#   run_fuzzers.sh FUZZ_BUILD_DIR SECONDS [PARALLEL]
#
# Each fuzzer starts from the seeds in tests/fuzz/seeds/NAME and keeps what it learns in
# FUZZ_BUILD_DIR/corpus/NAME; a failing input is written to FUZZ_BUILD_DIR/findings/NAME/.
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-4}
seeds=$(cd "$(dirname "$0")" && pwd)/seeds
fuzzers=(fuzz_texttoreal fuzz_dataline fuzz_realtotext fuzz_wholenumber fuzz_datafile fuzz_settings fuzz_fit fuzz_exponential)

run() {
    local name=$1 corpus="$build/corpus/$1" findings="$build/findings/$1/" log="$build/logs/$1.log"
    mkdir -p "$corpus" "$findings" "$build/logs" "$seeds/$name"
    "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$findings" "$corpus" "$seeds/$name" >"$log" 2>&1
}

pids=()
status=0
for name in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run "$name" &
    pids+=($!)
done
for i in "${!fuzzers[@]}"; do
    wait "${pids[$i]}"
    code=$?
    name=${fuzzers[$i]}
    log="$build/logs/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    found=$(find "$build/findings/$name" -type f | wc -l)
    printf '%-18s %12s executions  %6s s  %s finding(s)\n' "$name" "${runs:-?}" "${time:-?}" "$found"
    if [ "$code" != 0 ]; then
        status=1
        echo "  $name failed, see $log:" >&2
        grep -m 3 -E 'ERROR|runtime error|want|differ' "$log" | sed 's/^/    /' >&2
    fi
done
exit $status

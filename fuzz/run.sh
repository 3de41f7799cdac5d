#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (or the TARGETs named) for SECONDS each, one after the other.
#   fuzz/run.sh <builddir> <seconds> [TARGET...]
# Corpora live in <builddir>/fuzz-corpus/<target>; crash inputs are written to
# <builddir>/fuzz-crashes/<target>/ (a crash is fixed with a regression case in the fitting native test).
# Seeds: tests/data/fuzz-seeds/<target>/ and tests/data/fuzz-regressions/<target>/ if present.
# Each target ends with its executions, its speed and the coverage it reached (edges, features).
set -euo pipefail
build=$(cd "${1:?builddir}" && pwd)  # absolute: some targets change their working folder
seconds=${2:-60}
shift 2 || shift $#
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for exe in "$build"/fuzz/*_fuzz; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    corpus="$build/fuzz-corpus/$name"
    crashes="$build/fuzz-crashes/$name"
    mkdir -p "$corpus" "$crashes"
    seeds=()
    for d in "$root/tests/data/fuzz-seeds/$name" "$root/tests/data/fuzz-regressions/$name"; do
        [ -d "$d" ] && seeds+=("$d")
    done
    max_len=4096
    case "$name" in inflate*) max_len=32768 ;; esac
    echo "== $name: ${seconds}s"
    if ! "$exe" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 \
        -artifact_prefix="$crashes/" -print_final_stats=1 2>"$build/fuzz-$name.log"; then
        echo "$name: FAILED, see $build/fuzz-$name.log and $crashes/"
        status=1
    fi
    log="$build/fuzz-$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log" | tail -1)
    coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
    corpus_size=$(grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -1)
    echo "$name: ${runs:-?} runs, ${speed:-?}/s, ${coverage:-cov: ?}, ${corpus_size:-corp: ?}"
done
exit $status

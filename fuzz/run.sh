#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for SECONDS each, one after the other.
#   fuzz/run.sh <builddir> <seconds>
# Corpora live in <builddir>/fuzz-corpus/<target>; crash inputs are written to
# <builddir>/fuzz-crashes/<target>/ (copy the ones that matter to tests/data/fuzz-regressions/<target>/,
# where tests/native/fuzz_regressions_test.cpp replays them). Seeds: tests/data/fuzz-seeds/<target>/ if present.
set -euo pipefail
build=$(cd "${1:?builddir}" && pwd)  # absolute: some targets change their working folder
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for exe in "$build"/fuzz/*_fuzz; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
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
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$name.log" | tail -2 || true
done
exit $status

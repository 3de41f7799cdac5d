#!/usr/bin/env bash
# Cost of the dialogs: the stub extracting at once a self-extracting file of 5,000 small files and
# one 80 MB text file, against write_floor.exe, which only creates and writes the same files.
# Both run under Wine in the same prefix, one after the other in each round, each timed from the
# start of `wine` to its exit; the best of ROUNDS is kept. Prints both times and the ratio (goal:
# 1.5 or less; the exit status is 1 above it) and checks that the two programs wrote the same bytes.
#   bench/dialog_cost/run.sh [NATIVE_BUILD [WIN32_BUILD]]
#   NATIVE_BUILD  holds zavvo-mksfx (default build/bench)
#   WIN32_BUILD   holds zavvo-sfx.exe (default build/bench-win32)
#   ZAVVO_BENCH_DIR  work folder (default build/bench-dialog-cost); ROUNDS (default 3)
#   WINEPREFIX       as for every Wine run of the project (tools/wine-env.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=${1:-$root/build/bench}
win32=${2:-$root/build/bench-win32}
work=${ZAVVO_BENCH_DIR:-$root/build/bench-dialog-cost}
rounds=${ROUNDS:-3}
goal=1.5
stub="$win32/zavvo-sfx.exe"
mksfx="$native/zavvo-mksfx"
for f in "$stub" "$mksfx"; do
    [ -f "$f" ] || { echo "dialog_cost: $f missing (./zavvo bench builds it)" >&2; exit 2; }
done
# shellcheck source=../../tools/wine-env.sh
. "$root/tools/wine-env.sh"
zavvo_wine_ready

mkdir -p "$work"
if [ ! -f "$work/src/big.txt" ]; then
    rm -rf "$work/src"
    python3 "$here/make_files.py" "$work/src.tmp"
    mv "$work/src.tmp" "$work/src"
fi
"$mksfx" --stub "$stub" --extract-at-once --no-success-message --overwrite all \
    --destination 'C:\zavvo-bench\sfx' "$work/src" "$work/bench.exe" >/dev/null
if [ ! "$work/write_floor.exe" -nt "$here/write_floor.cpp" ]; then
    i686-w64-mingw32-g++ -O2 -s -static -Wall -Wextra "$here/write_floor.cpp" -o "$work/write_floor.exe"
fi

out=$WINEPREFIX/drive_c/zavvo-bench
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
timed() {  # program [argument] -> seconds; fails when the program does
    local start status=0
    start=$(now)
    # A stub that fails shows its error box and waits: the time limit ends such a round.
    timeout "${ZAVVO_BENCH_TIMEOUT:-900}" wine "$@" </dev/null >/dev/null 2>&1 || status=$?
    calc "$(now) - $start"
    return $status
}
best_sfx=""
best_floor=""
for _ in $(seq "$rounds"); do
    rm -rf "$out"
    mkdir -p "$out"
    # The stub ends with 1 once its dialog has run; anything else is a failure.
    status=0
    t=$(timed "$work/bench.exe") || status=$?
    [ "$status" = 1 ] || { echo "dialog_cost: the stub ended with $status" >&2; exit 1; }
    if [ -z "$best_sfx" ] || [ "$(calc "$t < $best_sfx")" = 1 ]; then best_sfx=$t; fi
    t=$(timed "$work/write_floor.exe" 'C:\zavvo-bench\floor') || { echo "dialog_cost: write_floor failed" >&2; exit 1; }
    if [ -z "$best_floor" ] || [ "$(calc "$t < $best_floor")" = 1 ]; then best_floor=$t; fi
done
if ! diff -r "$out/sfx" "$out/floor" >/dev/null || ! diff -r "$work/src" "$out/sfx" >/dev/null; then
    echo "dialog_cost: the stub, the floor and the source differ" >&2
    exit 1
fi
rm -rf "$out"
ratio=$(calc "$best_sfx / $best_floor")
verdict=ok
[ "$(calc "$ratio <= $goal")" = 1 ] || verdict=OVER
printf 'stub %.2f s, floor %.2f s (best of %d), ratio %.2f (goal <= %.2f): %s\n' \
    "$best_sfx" "$best_floor" "$rounds" "$ratio" "$goal" "$verdict"
[ "$verdict" = ok ]

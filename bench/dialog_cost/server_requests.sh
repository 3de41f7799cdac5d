#!/usr/bin/env bash
# Wine server requests per file of each rival of the dialog-cost benchmark: every rival runs the
# small-file tree once under a wineserver of the prefix that traces every request (wineserver -d1);
# the requests made from the rival's start to its end (its own and those it causes in Wine's
# services), divided by the number of files, and the kinds it makes most. The program's and Wine's
# start-up are counted too: a few thousand requests, under one per file. The prefix's persistent
# server is stopped for the count and started again at the end.
#   bench/dialog_cost/server_requests.sh [NATIVE_BUILD [WIN32_BUILD]]   (TOP: request kinds shown, default 8)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Absolute: makensis and Wine run the payload from other folders.
native=$(cd "${1:-$root/build/bench}" && pwd)
win32=$(cd "${2:-$root/build/bench-win32}" && pwd)
work=${ZAVVO_BENCH_DIR:-$native/bench-data/dialog-cost}
top=${TOP:-8}
# shellcheck source=prepare.sh
. "$here/prepare.sh"

trace="$work/server-trace.txt"
timed() {  # as run.sh's, with every request of the run in the trace
    local status=0
    timeout "${ZAVVO_BENCH_TIMEOUT:-900}" wine "$@" </dev/null >/dev/null 2>&1 || status=$?
    quiet  # whatever the run left to Wine's services is done and traced
    echo 0
    return $status
}
quiet() {  # until the trace has not grown for a second
    local size=-1
    while [ "$size" != "$(stat -c %s "$trace")" ]; do
        size=$(stat -c %s "$trace")
        sleep 1
    done
}
restart_server() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    setsid wineserver -p >/dev/null 2>&1 </dev/null || true
}
trap restart_server EXIT
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
setsid wineserver -f -d1 -p >/dev/null 2>"$trace" </dev/null &
sleep 1
wine "$work/write_floor.exe" >/dev/null 2>&1 </dev/null || true  # Wine's services start here, not in a rival's count
quiet
files=$(find "$work/data/small" -type f | wc -l)
printf '%-6s %9s %9s   %s\n' rival requests "per file" "most made (per file)"
for rival in stub nsis floor; do
    rm -rf "$out"
    mkdir -p "$out"
    start_line=$(wc -l < "$trace")
    run_rival "$rival" small >/dev/null || exit 1
    diff -r "$work/data/small" "$out/$rival" >/dev/null || { echo "$rival wrote other files" >&2; exit 1; }
    # A request line: "0024: name( ...", its reply "0024: name() = STATUS { ... }".
    tail -n +"$((start_line + 1))" "$trace" | grep -E '^[0-9a-f]{4}: [a-z_]+\(' | grep -v ') = ' | sed -E 's/^[0-9a-f]{4}: ([a-z_]+)\(.*/\1/' |
        sort | uniq -c | sort -rn > "$trace.counts"
    total=$(awk '{ n += $1 } END { print n }' "$trace.counts")
    most=$(head -n "$top" "$trace.counts" | awk -v f="$files" '{ printf "%s %.2f, ", $2, $1 / f }')
    printf '%-6s %9d %9.2f   %s\n' "$rival" "$total" "$(awk "BEGIN { print $total / $files }")" "${most%, }"
done
rm -rf "$out" "$trace.counts"

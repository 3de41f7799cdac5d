#!/usr/bin/env bash
# Cost of the dialogs, on the payloads publishers ship: the stub extracting at once, an NSIS
# installer (makensis: zlib, SetOverwrite on, SilentInstall silent) writing the same files, and
# write_floor.exe, which only creates and writes them. Five payloads (make_files.py): a nested tree of
# 5,000 small files of mixed kinds, one 80 MB file of mixed kinds, both together (fixed seed), and one
# 80 MB file each of the machine's text and binary files; 1,000 of the small files extracted under /S.
# Under Wine in
# the project's prefix; in each round every rival runs every payload in turn, each timed from the
# start of `wine` to its exit; the best of ROUNDS counts. Every output tree is compared with the
# source. Prints the times and the ratios stub/NSIS and stub/floor; the exit status is 1 when a goal
# is missed.
#   bench/dialog_cost/run.sh [NATIVE_BUILD [WIN32_BUILD]]
#   NATIVE_BUILD  holds zavvo-mksfx (default build/bench)
#   WIN32_BUILD   holds zavvo-sfx.exe (default build/bench-win32)
#   ZAVVO_BENCH_DIR  work folder (default NATIVE_BUILD/bench-data/dialog-cost); ROUNDS (default 5)
#   PAYLOADS         the payloads to run (default "small big both text binary silent")
#   STUB_BEFORE      another zavvo-sfx.exe (an older build): a fourth rival, "before", in every round
#   WINEPREFIX       as for every Wine run of the project (tools/wine-env.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Absolute: makensis and Wine run the payload from other folders.
native=$(cd "${1:-$root/build/bench}" && pwd)
win32=$(cd "${2:-$root/build/bench-win32}" && pwd)
work=${ZAVVO_BENCH_DIR:-$native/bench-data/dialog-cost}
rounds=${ROUNDS:-5}
payloads=${PAYLOADS:-small big both text binary silent}
# shellcheck source=prepare.sh
. "$here/prepare.sh"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
timed() {  # program [argument...] -> seconds; fails when the program does
    local start status=0
    start=$(now)
    # A stub that fails shows its error box and waits: the time limit ends such a round.
    timeout "${ZAVVO_BENCH_TIMEOUT:-900}" wine "$@" </dev/null >/dev/null 2>&1 || status=$?
    calc "$(now) - $start"
    return $status
}
declare -A best
checked=""
rivals="stub ${STUB_BEFORE:+before} nsis floor"
# Every run: round, payload, rival, seconds, the 1-minute load average just before it.
runs=$work/runs.txt
: > "$runs"
for round in $(seq "$rounds"); do
    for payload in $payloads; do
        for rival in $rivals; do
            rm -rf "$out"
            mkdir -p "$out"
            # The last rival's files (up to 111 MB) and their removal are on the disk before the
            # next one starts: else the rival after the largest tree pays for its writing back.
            sync
            load=$(cut -d' ' -f1 /proc/loadavg)
            t=$(run_rival "$rival" "$payload") || exit 1
            echo "$round $payload $rival $t $load" >> "$runs"
            # Wine's desktop process, started for the stub's windows, stays about a second after
            # the last one closes: the next stub would find it running and skip its start-up.
            [ "$rival" = nsis ] || [ "$rival" = floor ] || sleep 1.5
            key=$rival-$payload
            if [ -z "${best[$key]:-}" ] || [ "$(calc "$t < ${best[$key]}")" = 1 ]; then best[$key]=$t; fi
            if [ "$round" = 1 ]; then
                if ! diff -r "$work/data/$payload" "$out/$rival" >/dev/null; then
                    echo "dialog_cost: what $rival wrote for $payload differs from the source" >&2
                    exit 1
                fi
                checked="$checked $key"
            fi
        done
    done
done
rm -rf "$out"

status=0
printf '%-8s %8s %8s %8s %10s %11s   %s\n' payload "stub s" "NSIS s" "floor s" "stub/NSIS" "stub/floor" goals
for payload in $payloads; do
    s=${best[stub-$payload]} n=${best[nsis-$payload]} f=${best[floor-$payload]}
    rn=$(calc "$s / $n")
    rf=$(calc "$s / $f")
    # Goals: stub/NSIS <= 0.8 on every payload, 0.65 on one file of text or binary (the decoder's and
    # the CRC's work); stub/floor <= 1.3 on the small-file tree, 1.4 on its 1,000 files under /S.
    limit=0.80
    case $payload in text | binary) limit=0.65 ;; esac
    goal="stub/NSIS <= $limit"
    verdict=ok
    [ "$(calc "$rn <= $limit")" = 1 ] || verdict=MISSED
    floor_limit=""
    case $payload in small) floor_limit=1.30 ;; silent) floor_limit=1.40 ;; esac
    if [ -n "$floor_limit" ]; then
        goal="$goal, stub/floor <= $floor_limit"
        [ "$(calc "$rf <= $floor_limit")" = 1 ] || verdict=MISSED
    fi
    [ "$verdict" = ok ] || status=1
    printf '%-8s %8.2f %8.2f %8.2f %10.2f %11.2f   %s: %s\n' "$payload" "$s" "$n" "$f" "$rn" "$rf" "$goal" "$verdict"
done
echo "(best of $rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; outputs compared:$checked)"
# The medians: of each rival's times, and of the ratios of the stub (and of "before") to the floor
# and to NSIS within each round, with the range of the load averages.
awk '{ t[$2 " " $3 " " $1] = $4; load[$2 " " $3] = load[$2 " " $3] " " $5; seen[$2 " " $3] = 1; payloads[$2] = 1 }
     function median(list,   a, n, i, j, x) {
         n = split(list, a, " ")
         for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
         return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
     }
     function range(list,   a, n, i, lo, hi) {
         n = split(list, a, " "); lo = hi = a[1]
         for (i = 2; i <= n; i++) { if (a[i] + 0 < lo + 0) lo = a[i]; if (a[i] + 0 > hi + 0) hi = a[i] }
         return lo "-" hi
     }
     END {
         for (p in payloads) for (k in seen) if (index(k, p " ") == 1) {
             split(k, w, " "); times = ""; rf = ""; rn = ""
             for (r = 1; r <= '"$rounds"'; r++) {
                 times = times " " t[k " " r]
                 if (w[2] == "stub" || w[2] == "before") {
                     rf = rf " " t[k " " r] / t[p " floor " r]; rn = rn " " t[k " " r] / t[p " nsis " r]
                 }
             }
             printf "median %-8s %-7s %6.3f s (load %s)", p, w[2], median(times), range(load[k])
             if (rf != "") printf "   /floor %.2f   /NSIS %.2f (medians of the rounds'"'"' ratios)", median(rf), median(rn)
             printf "\n"
         }
     }' "$runs" | sort
exit $status

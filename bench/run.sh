#!/usr/bin/env bash
# Benchmarks of the extraction engine (never run by ctest): ./zavvo bench builds the bench preset and
# the stub beside it, and runs this with both build folders.
#   bench/run.sh <builddir> [<win32-builddir>]
# 1. Decoder and CRC-32 throughput against zlib and libdeflate on a text and a binary corpus of tens
#    of MB, made here from files of this machine (/usr/share/doc, /usr/lib), in one run.
# 2. zavvo-unsfx end to end on ZIP archives of the same corpora (written by zip), with the
#    split of its time into decoding, CRC and writing.
#    An 80 MB stored member: zavvo-unsfx against 7z x and bsdtar -x (goal: 0.9x their time or less).
# 3. Memory: the peak resident size extracting a 1 GB archive stays within 1 MB of a 10 MB one.
# 4. The builder against 7z's ZIP writer on what users ship (bench/builder_bench.py): Python's standard
#    library, /usr/include, the synthetic mixed tree and 80 MB of text (bench/payloads.py), at the
#    default level against 7z -mx=5 and at --level 12 against -mx=9, the rivals taking turns.
# 5. With a win32 build folder: the stub's decoder and CRC under Wine (bench/stub_codec_bench.cpp), and
#    the cost of the dialogs (bench/dialog_cost/run.sh): the stub against an NSIS installer and a floor
#    program on a publisher's payloads.
# Every section runs; the exit status is 1 when a goal it checks is missed.
set -euo pipefail
build=$(cd "${1:?builddir}" && pwd)
win32=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
data="$build/bench-data"
mkdir -p "$data"
corpus_mb=${ZAVVO_BENCH_MB:-40}
limit=$((corpus_mb * 1000 * 1000))

# Text: the machine's documentation, compressed files expanded. Binary: shared libraries and programs.
if [ ! -s "$data/text.bin" ]; then
    { find /usr/share/doc /usr/share/common-licenses -type f ! -name '*.gz' -size -2M -print0 2>/dev/null |
          sort -z | xargs -0 cat 2>/dev/null
      find /usr/share/doc /usr/share/man -type f -name '*.gz' -print0 2>/dev/null | sort -z | xargs -0 zcat 2>/dev/null
    } | head -c "$limit" > "$data/text.bin" || true
fi
if [ ! -s "$data/binary.bin" ]; then
    find /usr/lib /usr/bin -type f \( -name '*.so*' -o -perm -u+x \) -size +16k -print0 2>/dev/null | sort -z |
        xargs -0 cat 2>/dev/null | head -c "$limit" > "$data/binary.bin" || true
fi

# Periodic: 100 bytes repeated (long matches at one distance, the copy loop alone).
if [ ! -s "$data/periodic.bin" ]; then
    python3 -c "import random, sys; r = random.Random(7); p = bytes(r.randrange(256) for _ in range(100))
sys.stdout.buffer.write(p * ($limit // 100))" > "$data/periodic.bin"
fi

# What users ship, from files Debian's packages installed (bench/payloads.py), copied once: python,
# include and mixed (folders), text80/text80.txt and binary80/binary80.bin (80 MB each).
payloads="$data/payloads"
python=/usr/bin/python3  # Debian's, with the packages ./zavvo deps bench installs
"$python" "$root/bench/payloads.py" "$payloads" || status=1

echo "== $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "== Deflate decoder and CRC-32 (best of 7 rounds, rivals taking turns; whole output in memory; MB = 10^6 bytes)"
echo "   (streams by zlib at levels 1, 6 and 9; stored: the text corpus in stored blocks, level 0)"
: > "$data/codec.txt"
for level in 6 1 9; do
    echo "-- level $level (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    stored=()
    [ "$level" != 6 ] || stored=(stored:0 "$data/text.bin")
    "$build/bench/zavvo_codec_bench" text:$level "$data/text.bin" binary:$level "$data/binary.bin" \
        periodic:$level "$data/periodic.bin" "${stored[@]}" | tee "$data/codec-$level.txt" || status=1
    sed "s/^/$level /" "$data/codec-$level.txt" >> "$data/codec.txt"
done
# Goals: the decoder at least as fast as libdeflate on text and binary (column 9) and as zlib on the
# periodic stream and on stored blocks (column 8), at every level; the CRC at least as fast as zlib's.
awk '$2 == "inflate" && ($3 == "text" || $3 == "binary") { check($2 " " $3 " level " $1 ": ours/libdeflate", $9, 1.0) }
     $2 == "inflate" && ($3 == "periodic" || $3 == "stored") { check($2 " " $3 " level " $1 ": ours/zlib", $8, 1.0) }
     $2 == "crc32" && $1 == 6 { check($2 " " $3 ": ours/zlib", $8, 1.0) }
     function check(what, value, goal) {
         verdict = value >= goal ? "ok" : "MISSED"; if (verdict != "ok") missed = 1
         printf "goal %s %.2f >= %.2f: %s\n", what, value, goal, verdict
     }
     END { exit missed }' "$data/codec.txt" || status=1

# The Linux extractor of this build (optimised, no sanitizers), else the native build's.
unsfx=""
for candidate in "$build/zavvo-unsfx" "$build/tools/unsfx/zavvo-unsfx" "$root/build/native/zavvo-unsfx" \
    "$root/build/native/tools/unsfx/zavvo-unsfx"; do
    if [ -x "$candidate" ]; then unsfx=$candidate; break; fi
done

seconds() { date +%s.%N; }
extract() {  # archive folder -> prints seconds
    rm -rf "$2"
    local t0 t1
    t0=$(seconds)
    "$unsfx" -o -d "$2" "$1" >/dev/null
    t1=$(seconds)
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
calc() { awk "BEGIN { print $1 }"; }
percent() { awk "BEGIN { v = $1; if (v < 0) v = 0; printf \"%.0f\", v }"; }

end_to_end() {
    echo
    echo "== zavvo-unsfx end to end ($unsfx; best of 3; archive in the page cache, output to $data/out)"
    echo "   (the split takes decode, CRC and write from the rows above, measured at another moment)"
    printf '%-8s %8s %10s   %s\n' corpus MB "MB/s" "split of the time (decode / CRC / write / the rest)"
    for name in text binary; do
        archive="$data/$name.zip"
        if [ ! -s "$archive" ]; then (cd "$data" && zip -q -6 "$name.zip" "$name.bin"); fi
        best=""
        for _ in 1 2 3; do
            t=$(extract "$archive" "$data/out")
            if [ -z "$best" ] || [ "$(calc "$t < $best")" = 1 ]; then best=$t; fi
        done
        if ! cmp -s "$data/out/$name.bin" "$data/$name.bin"; then
            echo "$name: extracted bytes differ"
            status=1
            continue
        fi
        mb=$(calc "$(stat -c %s "$data/$name.bin") / 1000000")
        split=$(grep "^split $name:" "$data/codec-6.txt" | sed 's/^split [a-z]*: //')
        read -r dec crc wr < <(echo "$split" | sed -E 's/decode ([0-9.]+) ms, crc ([0-9.]+) ms, write ([0-9.]+) ms.*/\1 \2 \3/')
        total=$(calc "$best * 1000")
        printf '%-8s %8.1f %10.0f   decode %s%%, CRC %s%%, write %s%%, the rest (reading, files, names) %s%%\n' \
            "$name" "$mb" "$(calc "$mb / $best")" "$(percent "100 * $dec / $total")" \
            "$(percent "100 * $crc / $total")" "$(percent "100 * $wr / $total")" \
            "$(percent "100 - 100 * ($dec + $crc + $wr) / $total")"
    done
    rm -rf "$data/out"
}

make_archive() {  # size-in-MB name
    local plain="$data/$2.dat"
    if [ ! -s "$data/$2.zip" ]; then
        head -c $((1000 * 1000 * 4)) "$data/text.bin" > "$data/chunk.tmp"
        : > "$plain"
        while [ "$(stat -c %s "$plain")" -lt $(($1 * 1000 * 1000)) ]; do cat "$data/chunk.tmp" >> "$plain"; done
        truncate -s $(($1 * 1000 * 1000)) "$plain"
        (cd "$data" && zip -q -1 "$2.zip" "$2.dat")
        rm -f "$plain" "$data/chunk.tmp"
    fi
}
peak() {  # archive -> KB
    rm -rf "$data/out"
    /usr/bin/time -v "$unsfx" -o -d "$data/out" "$1" 2> "$data/time.txt" >/dev/null
    rm -rf "$data/out"
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$data/time.txt"
}
memory() {
    echo
    echo "== Memory: peak resident size extracting a 10 MB and a 1 GB archive"
    make_archive 10 small
    make_archive 1000 large
    local small large difference verdict=ok
    small=$(peak "$data/small.zip")
    large=$(peak "$data/large.zip")
    difference=$((large - small))
    [ "$difference" -le 1024 ] || verdict=OVER
    printf '10 MB archive: %d KB   1 GB archive: %d KB   difference: %d KB (limit 1024 KB): %s\n' \
        "$small" "$large" "$difference" "$verdict"
    [ "$verdict" = ok ] || status=1
}

# An 80 MB stored member (the binary corpus twice): zavvo-unsfx against 7z x and bsdtar -x, the three
# taking turns in each of 5 rounds, output to one folder each; the best round of each counts.
stored_member() {
    echo
    echo "== An 80 MB stored member: zavvo-unsfx against 7z x and bsdtar -x (best of 5, taking turns;"
    echo "   archive in the page cache; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    local archive="$data/stored80.zip"
    if [ ! -s "$archive" ]; then
        cat "$data/binary.bin" "$data/binary.bin" | head -c 80000000 > "$data/stored80.dat"
        (cd "$data" && zip -q -0 stored80.zip stored80.dat)
    fi
    local rivals=(unsfx)
    command -v 7z >/dev/null && rivals+=(7z)
    command -v bsdtar >/dev/null && rivals+=(bsdtar)
    declare -A best
    for _ in 1 2 3 4 5; do
        for rival in "${rivals[@]}"; do
            local out="$data/stored-$rival" t0 t1 t
            rm -rf "$out"
            mkdir -p "$out"
            t0=$(seconds)
            case $rival in
                unsfx) "$unsfx" -o -d "$out" "$archive" >/dev/null ;;
                7z) 7z x -y -o"$out" "$archive" >/dev/null ;;
                bsdtar) bsdtar -x -f "$archive" -C "$out" ;;
            esac
            t1=$(seconds)
            t=$(calc "$t1 - $t0")
            if [ -z "${best[$rival]:-}" ] || [ "$(calc "$t < ${best[$rival]}")" = 1 ]; then best[$rival]=$t; fi
            if ! cmp -s "$out/stored80.dat" "$data/stored80.dat"; then echo "$rival: extracted bytes differ"; status=1; fi
        done
    done
    for rival in "${rivals[@]}"; do
        printf '%-8s %7.3f s  %6.0f MB/s\n' "$rival" "${best[$rival]}" "$(calc "80 / ${best[$rival]}")"
        rm -rf "$data/stored-$rival"
    done
    for rival in "${rivals[@]:1}"; do
        local ratio verdict
        ratio=$(calc "${best[unsfx]} / ${best[$rival]}")
        verdict=$(awk -v r="$ratio" 'BEGIN { print r <= 0.9 ? "ok" : "MISSED" }')
        printf 'goal zavvo-unsfx/%s %.2f <= 0.90: %s\n' "$rival" "$ratio" "$verdict"
        [ "$verdict" = ok ] || status=1
    done
}

if [ -z "$unsfx" ]; then
    echo "== zavvo-unsfx not built: end-to-end and memory rows skipped"
elif ! command -v zip >/dev/null; then
    echo "== zip missing: end-to-end and memory rows skipped"
else
    end_to_end
    stored_member
    if [ -x /usr/bin/time ]; then memory; else echo "/usr/bin/time missing (package time): memory rows skipped"; fi
fi

# The builder (this build's zavvo-mksfx, the stub of the win32 build folder, else build/win32's) against
# 7z a -tzip on the payloads: ZAVVO_BENCH_ROUNDS rounds (5); ZAVVO_BENCH_BEFORE=BUILDER adds an older
# zavvo-mksfx to the same rounds.
builder_rows() {
    echo
    echo "== The builder against 7z a -tzip (every processor; rounds taking turns; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    local stub="${win32:-$root/build/win32}/zavvo-sfx.exe"
    if [ ! -f "$stub" ] || [ ! -x "$build/zavvo-mksfx" ] || ! command -v 7z >/dev/null; then
        echo "no stub ($stub), builder or 7z (./zavvo deps bench): skipped"
        return
    fi
    if ! "$python" -c 'import tabulate' 2>/dev/null; then
        echo "no python3-tabulate (./zavvo deps bench): skipped"
        status=1
        return
    fi
    local before=()
    [ -z "${ZAVVO_BENCH_BEFORE:-}" ] || before=(--before "$ZAVVO_BENCH_BEFORE")
    "$python" "$root/bench/builder_bench.py" "$build" "$stub" "$payloads" "$data/builder-work" \
        --rounds "${ZAVVO_BENCH_ROUNDS:-5}" "${before[@]}" || status=1
}
builder_rows

# The stub's decoder and CRC under Wine: the 32-bit engine library of the win32 build with its own
# decoder (the stub's), and once more with the decoder's sources built as natively (linked ahead of the
# library, whose decoder objects are then not pulled in); the two programs take turns, twice each, and
# each keeps its best (bench/stub_codec_bench.cpp).
stub_codec() {
    echo
    echo "== The stub's decoder and CRC-32 under Wine (32-bit, -Os; best of 10; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    local exe="$data/stub_codec_bench.exe" wide="$data/stub_codec_bench_wide.exe"
    local engine="$win32/engine/libzavvo_engine.a" host="$win32/libzavvo_silent_host.a"
    [ -f "$host" ] || cmake --build "$win32" --target zavvo_silent_host >/dev/null 2>&1 || true
    if ! command -v i686-w64-mingw32-g++ >/dev/null || [ ! -f "$engine" ] || [ ! -f "$host" ]; then
        echo "no i686 compiler or win32 engine library: skipped"
        return
    fi
    local flags=(-std=c++17 -Os -fno-exceptions -fno-rtti -I"$root")
    i686-w64-mingw32-g++ "${flags[@]}" -DZAVVO_LEAN=1 "$root/bench/stub_codec_bench.cpp" "$engine" "$host" "$engine" \
        -static -o "$exe"
    i686-w64-mingw32-g++ "${flags[@]}" "$root/bench/stub_codec_bench.cpp" "$root"/engine/inflate*.cpp "$engine" "$host" \
        "$engine" -static -o "$wide"
    local args=()
    for name in text binary; do
        [ -s "$data/$name.deflate" ] || python3 -c "import sys, zlib
c = zlib.compressobj(6, zlib.DEFLATED, -15)
sys.stdout.buffer.write(c.compress(open(sys.argv[1], 'rb').read()) + c.flush())" "$data/$name.bin" > "$data/$name.deflate"
        args+=("$name" "$data/$name.bin" "$data/$name.deflate")
    done
    local runs="$data/stub_codec.txt"
    : > "$runs"
    # shellcheck source=../tools/wine-env.sh
    (. "$root/tools/wine-env.sh" && zavvo_wine_ready >/dev/null &&
        for round in 1 2; do
            wine "$exe" "${args[@]}" | sed 's/^/stub /' && wine "$wide" "${args[@]}" | sed 's/^/wide /' || exit 1
        done) >> "$runs" || status=1
    python3 - "$runs" <<'PY'
import sys
best = {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) >= 4:
        key = (f[0], f[1], f[2])
        best[key] = [max(a, float(b)) for a, b in zip(best.get(key, [0.0] * (len(f) - 3)), f[3:])]
print("%-8s %-8s %12s %12s %8s" % ("kind", "corpus", "stub MB/s", "other MB/s", "stub/other"))
for corpus in sorted({k[2] for k in best}):
    stub, wide = best.get(("stub", "inflate", corpus)), best.get(("wide", "inflate", corpus))
    if stub and wide:
        print("%-8s %-8s %12.0f %12.0f %8.2f   (other: the native loop)" % ("inflate", corpus, stub[0], wide[0], stub[0] / wide[0]))
    crc = best.get(("stub", "crc32", corpus))
    if crc:
        print("%-8s %-8s %12.0f %12.0f %8.2f   (other: a byte at a time)" % ("crc32", corpus, crc[0], crc[1], crc[0] / crc[1]))
PY
}

if [ -n "$win32" ]; then stub_codec; fi

echo
echo "== Cost of the dialogs: the stub extracting at once, an NSIS installer and write_floor.exe writing the"
echo "   same files: 5,000 small files of mixed kinds in a tree, one of 80 MB, both (under Wine; load"
echo "   average $(cut -d' ' -f1-3 /proc/loadavg))"
if [ -z "$win32" ]; then
    echo "no win32 build folder given: skipped"
else
    "$root/bench/dialog_cost/run.sh" "$build" "$win32" || status=1
fi
exit $status

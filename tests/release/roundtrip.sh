#!/usr/bin/env bash
# The release tools end to end, as a publisher uses them: zavvo-mksfx packs a folder, zavvo-unsfx
# lists the result and extracts it into a new folder, and the extracted tree equals the source.
#   roundtrip.sh MKSFX UNSFX [STUB]
# Without STUB the builder finds its own (the build tree's or the installed one), as a user's would.
set -euo pipefail
mksfx=$1
unsfx=$2
stub=${3:-}
unset ZAVVO_STUB
work=$(mktemp -d "${TMPDIR:-/tmp}/zavvo-roundtrip.XXXXXX")
trap 'rm -rf "$work"' EXIT

src=$work/listino
mkdir -p "$src/documenti/vuota" "$src/immagini"
printf 'Listino prezzi 2025\n' >"$src/leggimi.txt"
printf 'caff\xc3\xa8 e tè\n' >"$src/documenti/caff$(printf '\xc3\xa8').txt"  # a code page 1252 name
: >"$src/documenti/vuoto.txt"
head -c 300000 /dev/urandom >"$src/immagini/rumore.bin"                     # incompressible
awk 'BEGIN { for (i = 0; i < 20000; i++) print "riga ripetuta", i }' >"$src/documenti/righe.txt"

args=(--title "Listino 2025" --destination "%TEMP%\\listino")
[ -n "$stub" ] && args+=(--stub "$stub")
"$mksfx" "${args[@]}" "$src" "$work/listino.exe" >/dev/null

"$unsfx" -l "$work/listino.exe" >"$work/list.txt"
for name in leggimi.txt documenti/caffè.txt documenti/vuoto.txt documenti/righe.txt immagini/rumore.bin; do
    grep -qF "$name" "$work/list.txt" || { echo "roundtrip: $name missing from the listing:"; cat "$work/list.txt"; exit 1; }
done

mkdir "$work/out"
"$unsfx" -d "$work/out" "$work/listino.exe" >/dev/null
diff -r "$src" "$work/out" && echo "roundtrip: packed, listed and extracted $(find "$src" -type f | wc -l) files identically"

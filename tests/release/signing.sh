#!/usr/bin/env bash
# A publisher's signature on a self-extracting file: osslsigncode signs it with a self-signed
# certificate made here with openssl, `osslsigncode verify` accepts it, and the signed file (the
# certificate table now follows the ZIP archive) still works: under Wine the stub finds its
# configuration block and extracts identical files, and zavvo-unsfx lists and extracts it.
#   signing.sh MKSFX UNSFX STUB WORK_DIR WINE_RUN
set -euo pipefail
mksfx=$(realpath "$1") unsfx=$(realpath "$2") stub=$(realpath "$3") work=$(realpath -m "$4") wine_run=$(realpath "$5")
rm -rf "$work"
mkdir -p "$work/src/documenti"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "signing: $*"; exit 1; }

printf 'Listino prezzi 2025\n' >src/leggimi.txt
awk 'BEGIN { for (i = 0; i < 5000; i++) print "riga", i, "del listino" }' >src/documenti/righe.txt
head -c 50000 /dev/urandom >src/documenti/dati.bin

# Extract at once into a folder of this test, without a message at the end: no one has to click.
. "$(dirname "$wine_run")/wine-env.sh"
zavvo_wine_ready >/dev/null
destination=$(winepath -w "$work/estratti" 2>/dev/null)
"$mksfx" --stub "$stub" --title "Listino firmato" --destination "$destination" --extract-at-once \
    --no-success-message --overwrite all src listino.exe >/dev/null

# The recipe of the README.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zavvo Test/O=Zavvo" \
    -keyout key.pem -out cert.pem 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Listino 2025" -i https://zavvo.example/ \
    -in listino.exe -out listino-firmato.exe >sign.log || { cat sign.log; fail "osslsigncode sign failed"; }
osslsigncode verify -CAfile cert.pem -in listino-firmato.exe >verify.log 2>&1 ||
    { cat verify.log; fail "osslsigncode verify refused the signed file"; }
grep -q "Signature verification: ok" verify.log || { cat verify.log; fail "no 'Signature verification: ok'"; }
[ "$(stat -c %s listino-firmato.exe)" -gt "$(stat -c %s listino.exe)" ] || fail "the signed file is not larger"
echo "signing: osslsigncode verify: ok ($(($(stat -c %s listino-firmato.exe) - $(stat -c %s listino.exe))) bytes of signature)"

"$unsfx" -l listino-firmato.exe >list.txt || { cat list.txt; fail "zavvo-unsfx -l failed on the signed file"; }
grep -q "documenti/righe.txt" list.txt || { cat list.txt; fail "the listing misses a member"; }
"$unsfx" -d unsfx-out listino-firmato.exe >/dev/null || fail "zavvo-unsfx failed to extract the signed file"
diff -r src unsfx-out || fail "zavvo-unsfx extracted other files"

set +e
"$wine_run" listino-firmato.exe
rc=$?
set -e
# The stub's exit code is its extraction run's result: 0 when every member was extracted.
[ $rc = 0 ] || fail "the signed file under Wine exited $rc"
diff -r src estratti || fail "the signed file extracted other files under Wine"
echo "signing: the signed file extracts identical files under Wine and with zavvo-unsfx"

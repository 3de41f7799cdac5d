#!/usr/bin/env bash
# Two clean builds of the stub give the same bytes: one from the source tree, one from a copy of it
# at another path, in two build folders, two time zones and two locales, with the same
# SOURCE_DATE_EPOCH. The stub must also carry that time stamp and a correct PE checksum.
#   stub_reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
epoch=1700000000
rm -rf "$work"
mkdir -p "$work/copy of the source"
trap 'rm -rf "$work"' EXIT
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/copy of the source" -xf -

build() {  # source-dir build-dir TZ LANG
    (cd "$1" && SOURCE_DATE_EPOCH=$epoch TZ=$3 LC_ALL=$4 cmake --preset win32 -B "$2" >/dev/null &&
        SOURCE_DATE_EPOCH=$epoch TZ=$3 LC_ALL=$4 cmake --build "$2" -j 2 --target zavvo-sfx-unpadded >"$2.log" 2>&1) ||
        { cat "$2.log" 2>/dev/null; echo "stub_reproducible: the build in $2 failed"; exit 1; }
}
build "$src" "$work/a" UTC0 C
build "$work/copy of the source" "$work/b/elsewhere" JST-9 C.UTF-8

echo "cmp $work/a/zavvo-sfx.exe $work/b/elsewhere/zavvo-sfx.exe"
cmp "$work/a/zavvo-sfx.exe" "$work/b/elsewhere/zavvo-sfx.exe"
python3 - "$src/tools" "$work/a/zavvo-sfx.exe" "$epoch" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import finish_stub
data = open(sys.argv[2], "rb").read()
image = finish_stub.PeImage(data)
stamp = finish_stub.u32(data, image.pe + 8)
checksum = finish_stub.u32(data, image.opt + finish_stub.OPT_CHECKSUM)
again = bytearray(data)
finish_stub.set_checksum(again, image.opt + finish_stub.OPT_CHECKSUM)
want = finish_stub.u32(again, image.opt + finish_stub.OPT_CHECKSUM)
if stamp != int(sys.argv[3]) or checksum != want or checksum == 0:
    sys.exit(f"stub_reproducible: time stamp {stamp} (want {sys.argv[3]}), checksum {checksum:#x} (want {want:#x})")
print(f"stub_reproducible: identical, {len(data)} bytes, time stamp {stamp}, checksum {checksum:#x}")
PY
# osslsigncode computes the checksum on its own and names both when they differ.
if command -v osslsigncode >/dev/null; then
    if osslsigncode verify -in "$work/a/zavvo-sfx.exe" 2>&1 | grep -q "Calculated PE checksum"; then
        osslsigncode verify -in "$work/a/zavvo-sfx.exe" 2>&1 | grep -i checksum
        echo "stub_reproducible: osslsigncode computes another PE checksum"
        exit 1
    fi
fi

#!/usr/bin/env bash
# Builds libdeflate for the Windows tools from Debian's own source package: MinGW-w64 has no binary
# package of it. The source is the one of the Debian release's libdeflate-dev, which the Linux builder
# links, so both builders compress with the same code and write the same bytes.
#   tools/win32/fetch-libdeflate.sh BUILD_FOLDER CC AR
# Leaves BUILD_FOLDER/libdeflate/{include/libdeflate.h,lib/libdeflate.a}; does nothing when they are
# there. Adds the release's source entry to APT when it has none (as root, or through sudo).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD_FOLDER CC AR" >&2; exit 2; }
out=$1/libdeflate cc=$2 ar=$3
[ -f "$out/lib/libdeflate.a" ] && [ -f "$out/include/libdeflate.h" ] && exit 0
as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
        echo "$0: need root (or sudo) to run: $*" >&2; exit 1
    fi
}
sources=/etc/apt/sources.list.d/zavvo-debian-src.sources
if ! apt-get source --download-only --print-uris libdeflate >/dev/null 2>&1; then
    if [ ! -f "$sources" ]; then
        printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            as_root tee "$sources" >/dev/null
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
fi
work=$1/libdeflate-source
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get source --download-only -q libdeflate >/dev/null 2>&1 && dpkg-source -x ./*.dsc src >/dev/null 2>&1)
src=$work/src
objects=()
mkdir -p "$work/obj"
for c in "$src"/lib/*.c "$src"/lib/x86/*.c; do
    o=$work/obj/$(basename "${c%.c}").o
    "$cc" -O2 -std=c99 -I"$src" -c "$c" -o "$o"
    objects+=("$o")
done
mkdir -p "$out/lib" "$out/include"
"$ar" rcs "$out/lib/libdeflate.a" "${objects[@]}"
cp "$src/libdeflate.h" "$out/include/"

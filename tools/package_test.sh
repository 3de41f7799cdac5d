#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt-get into a throwaway minimal Debian 12
# root (debootstrap minbase, cached in WORK/base), where apt-get brings the dependencies the
# package declares; then the installed tools pack a folder, list the result and extract it, and the
# extracted files equal the originals. The transcript is written to WORK/transcript.txt.
#   package_test.sh PACKAGE_DIR WORK_DIR        (as root: debootstrap, mounts, chroot)
# ZAVVO_PACKAGE_TEST_REBUILD=1 rebuilds the cached base root.
set -euo pipefail
if [ "${1:-}" = --inner ]; then
    # In a private mount namespace: the throwaway root's mounts vanish with it.
    root=$2 deb=$3
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs tmpfs "$root/tmp"
    cp "$deb" "$root/tmp/"
    cp "$4" "$root/tmp/check.sh"
    exec unshare --pid --fork --mount-proc="$root/proc" \
        chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
        /bin/bash /tmp/check.sh "/tmp/$(basename "$deb")"
fi

packages=$(cd "${1:?PACKAGE_DIR}" && pwd)
work=${2:?WORK_DIR}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ "$(id -u)" = 0 ] || { echo "package_test: must run as root (debootstrap, mounts, chroot)" >&2; exit 2; }
deb=$(ls -t "$packages"/zavvo-sfx_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "package_test: no zavvo-sfx_*.deb in $packages (./zavvo package)" >&2; exit 2; }

base=$work/base
if [ "${ZAVVO_PACKAGE_TEST_REBUILD:-0}" = 1 ]; then rm -rf --one-file-system "$base"; fi
if [ ! -x "$base/usr/bin/apt-get" ]; then
    # The host's own Debian mirror, as apt knows it.
    mirror=$(apt-cache policy 2>/dev/null | awk '$3 == "bookworm/main" { print $2; exit }')
    mirror=${mirror:-http://deb.debian.org/debian}
    echo "package_test: building the base root (debootstrap bookworm minbase from $mirror; a few minutes)"
    rm -rf --one-file-system "$base.new"
    unshare --mount --propagation private -- \
        debootstrap --variant=minbase bookworm "$base.new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log"; echo "package_test: debootstrap failed"; exit 2; }
    rm -rf "$base.new"/var/lib/apt/lists/* "$base.new"/var/cache/apt/archives/*.deb
    printf '#!/bin/sh\nexit 101\n' >"$base.new/usr/sbin/policy-rc.d"  # no services in the root
    chmod 755 "$base.new/usr/sbin/policy-rc.d"
    mv "$base.new" "$base"
fi

root=$work/root
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
trap 'rm -rf --one-file-system "$root"' EXIT
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
for proxy in /etc/apt/apt.conf.d/*proxy*; do [ -f "$proxy" ] && cp "$proxy" "$root/etc/apt/apt.conf.d/"; done

# What a user types, run in the root.
script=$work/check.sh
cat >"$script" <<'CHECK'
set -euo pipefail
deb=$1
run() { printf '$ %s\n' "$*"; "$@"; }
export DEBIAN_FRONTEND=noninteractive
echo "$ apt-get update"
apt-get update -q >/dev/null
echo "$ apt-get install -y --no-install-recommends $deb"
apt-get install -y -q --no-install-recommends "$deb" 2>&1 | grep -E '^(Setting up|Unpacking|E:)' || true
run dpkg-query -W -f='${Package} ${Version} depends on ${Depends}\n' zavvo-sfx
run zavvo-mksfx --version
run zavvo-unsfx --version
run ls /usr/share/zavvo /usr/share/man/man1/zavvo-mksfx.1.gz /usr/share/man/man1/zavvo-unsfx.1.gz \
    /usr/share/bash-completion/completions/zavvo-mksfx /usr/share/doc/zavvo-sfx
mkdir -p /tmp/listino/documenti
printf 'Listino prezzi 2025\n' >/tmp/listino/leggimi.txt
printf 'caff\xc3\xa8 e t\xc3\xa8\n' >/tmp/listino/documenti/perch$(printf '\xc3\xa9').txt
head -c 100000 /dev/urandom >/tmp/listino/documenti/dati.bin
cd /tmp
run zavvo-mksfx --title "Listino 2025" --destination "%TEMP%\\listino" listino listino.exe
run zavvo-unsfx -l listino.exe
run zavvo-unsfx -d estratti listino.exe
run diff -r listino estratti
echo "package test: the installed tools packed, listed and extracted the folder identically"
CHECK

echo "package_test: installing $(basename "$deb") into a throwaway root ($root)"
status=0
unshare --mount --propagation private -- "$0" --inner "$root" "$deb" "$script" 2>&1 | tee "$work/transcript.txt" ||
    status=1
[ $status = 0 ] && echo "package_test: PASS (transcript: $work/transcript.txt)" || echo "package_test: FAIL"
exit $status

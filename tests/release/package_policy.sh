#!/usr/bin/env bash
# The Debian package, built by CPack as ./zavvo package builds it, read back with dpkg-deb, and each
# rule of Debian policy it must follow checked: the control fields; every file under usr/, owned
# by root, with the modes policy gives; the documents in usr/share/doc/<package>/, the copyright in
# the machine-readable format and uncompressed, every other document over 4 KB gzipped; the
# changelog named as the version's form asks (changelog.gz for a native version, changelog.Debian.gz
# beside the upstream changelog.gz with a Debian revision), in the Debian changelog format, its first
# entry the package's version; the man pages gzipped; each completion installed once. The Debian
# revision form is made by the same install step, run with a revision.
#   package_policy.sh BUILD_DIR WORK_DIR
set -euo pipefail
# grep -q stops reading at its first match and its writer may then die of SIGPIPE, which pipefail
# reports as a failure: the checks below give grep a captured text instead of a pipe.
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "package_policy: FAIL: $*"; failures=$((failures + 1)); }

# Its own package folder and CPack's staging below it: nothing shared with ./zavvo package.
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$work/out" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "package_policy: cpack failed"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package_policy: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
package=$(field Package)
version=$(field Version)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$package" = zavvo-sfx ] || fail "Package is $package"
case $version in
    "$project_version" | "$project_version"-*) ;;
    *) fail "Version $version is not the project's $project_version" ;;
esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture $(field Architecture)"
for f in Maintainer Section Priority Homepage Installed-Size Depends Description; do
    [ -n "$(field $f)" ] || fail "no $f field"
done
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends names no libc6: $(field Depends)"
grep -qx './md5sums' <<<"$(tar -t < <(dpkg-deb --ctrl-tarfile "$deb"))" || fail "no md5sums in the control archive"

# The files: paths, owners, modes.
dpkg-deb -c "$deb" >"$work/contents"
doc=./usr/share/doc/$package
while read -r mode owner size date time path rest; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case $path in
        ./ | ./usr/*) ;;
        *) fail "$path lies outside usr/" ;;
    esac
    case $mode in
        d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
        l*) ;;
        *) case $path in
               ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "program $path has mode $mode" ;;
               *) [ "$mode" = -rw-r--r-- ] || fail "file $path has mode $mode" ;;
           esac ;;
    esac
    case $path in
        ./usr/share/doc/*/*) [[ $path == "$doc"/* ]] || fail "document $path not in $doc/" ;;
    esac
done <"$work/contents"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
root=$work/root
docdir=$root/usr/share/doc/$package

# copyright: machine-readable, uncompressed, the license of LICENSE.
copyright=$docdir/copyright
if [ ! -f "$copyright" ]; then
    fail "no $doc/copyright"
else
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$(head -n 1 "$copyright")" ||
        fail "copyright does not name the machine-readable format"
    grep -qx 'Files: \*' "$copyright" || fail "copyright has no Files: * paragraph"
    grep -qx 'License: Expat' "$copyright" || fail "copyright names no license"
    grep -q '^Copyright: .*Zavvo' "$copyright" || fail "copyright names no holder"
    # The license paragraph's text is LICENSE's, line for line ("." for an empty line).
    python3 - "$copyright" "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/LICENSE" <<'PY' ||
import sys
text = open(sys.argv[1], encoding="utf-8").read()
paragraphs = text.strip().split("\n\n")
license = [p for p in paragraphs if p.startswith("License: Expat\n")]
lines = [l[1:] for l in license[0].split("\n")[1:]] if license else []
body = "\n".join("" if l == "." else l for l in lines)
want = open(sys.argv[2], encoding="utf-8").read().split("\n", 1)[1].strip()
sys.exit(0 if body.strip() == want else 1)
PY
        fail "copyright's license text is not LICENSE's"
fi
[ ! -e "$copyright.gz" ] || fail "copyright is compressed"

# The changelog, named for the version's form, in the Debian format, its first entry the version.
check_changelog() {  # FOLDER VERSION
    local folder=$1 want=$2 name=changelog.gz
    [[ $want == *-* ]] && name=changelog.Debian.gz
    if [ ! -f "$folder/$name" ]; then
        fail "no $name for version $want (found: $(ls "$folder" | tr '\n' ' '))"
        return
    fi
    parsed=$(gzip -dc "$folder/$name" | dpkg-parsechangelog -l - 2>&1) || fail "$name: $parsed"
    grep -qx "Version: $want" <<<"$parsed" || fail "$name's first entry is not $want: $parsed"
    grep -qx "Source: $package" <<<"$parsed" || fail "$name names another source"
    if [[ $want == *-* ]]; then
        [ -f "$folder/changelog.gz" ] || fail "no upstream changelog.gz beside changelog.Debian.gz"
    else
        [ ! -e "$folder/changelog.Debian.gz" ] || fail "changelog.Debian.gz in a native version's package"
    fi
}
check_changelog "$docdir" "$version"

# Every document but copyright: gzipped when over 4 KB, and a gzipped one is sound.
for f in "$docdir"/*; do
    name=$(basename "$f")
    [ "$name" = copyright ] && continue
    case $name in
        *.gz) gzip -t "$f" || fail "$name is no sound gzip file" ;;
        *) [ "$(stat -c %s "$f")" -le 4096 ] || fail "$name is over 4 KB and not compressed" ;;
    esac
done

# Man pages: gzipped, each a page.
pages=$(find "$root/usr/share/man" -type f | sort)
[ -n "$pages" ] || fail "no man pages"
for page in $pages; do
    case $page in
        *.gz) grep -q '^\.TH ' <<<"$(gzip -dc "$page")" || fail "$(basename "$page") is no man page" ;;
        *) fail "man page $(basename "$page") is not gzipped" ;;
    esac
done
for tool in zavvo-mksfx zavvo-unsfx zavvo-sfx; do
    [ -f "$root/usr/share/man/man1/$tool.1.gz" ] || fail "no man page $tool.1.gz"
done

# Completion: one file per command, in bash-completion's folder only.
completions=$root/usr/share/bash-completion/completions
for tool in zavvo-mksfx zavvo-unsfx; do
    [ -f "$completions/$tool" ] || fail "no completion for $tool"
done
[ "$(grep -c 'bash-completion/completions/[^ ]' "$work/contents")" = 2 ] ||
    fail "completions: $(grep 'bash-completion/completions/' "$work/contents")"
! grep -q 'etc/bash_completion.d' "$work/contents" || fail "a completion in /etc/bash_completion.d too"
[ ! -e "$root/usr/share/doc/zavvo" ] || fail "documents also under usr/share/doc/zavvo"

# The Debian revision form: the same install step with a revision.
revision=$work/revision
cmake -DZAVVO_DEBIAN_REVISION=1 -DCMAKE_INSTALL_PREFIX="$revision/usr" -P "$build/cmake_install.cmake" \
    >"$work/revision.log" 2>&1 || { cat "$work/revision.log"; fail "the install with a Debian revision"; }
check_changelog "$revision/usr/share/doc/$package" "$project_version-1"

if [ $failures -gt 0 ]; then
    echo "package_policy: $failures rule(s) broken"
    exit 1
fi
echo "package_policy: $package $version: control fields, $(wc -l <"$work/contents") entries owned by root with" \
    "policy's modes, documents in $doc/ (copyright machine-readable, changelog.gz of $version, documents" \
    "over 4 KB gzipped), $(wc -w <<<"$pages") man pages gzipped, 2 completions once each; the revision form" \
    "$project_version-1 has changelog.Debian.gz beside changelog.gz"

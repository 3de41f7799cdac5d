#!/usr/bin/env bash
# cmake --install into a fresh prefix: every file in its place, the versions agree, the bash
# completion offers the tools' options, and the installed tools (which find the stub in
# ../share/zavvo) pack, list and extract a folder.
#   install_tree.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1
src=$2
work=$3
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_tree: $*"; exit 1; }
for f in bin/zavvo-mksfx bin/zavvo-unsfx share/zavvo/zavvo-sfx.exe \
    share/man/man1/zavvo-mksfx.1 share/man/man1/zavvo-unsfx.1 \
    share/bash-completion/completions/zavvo-mksfx share/bash-completion/completions/zavvo-unsfx \
    share/doc/zavvo/README.md share/doc/zavvo/LICENSE share/doc/zavvo/CHANGELOG.md; do
    [ -s "$prefix/$f" ] || fail "$f is missing"
done
cmp -s "$prefix/share/zavvo/zavvo-sfx.exe" "$(sed -n 's/^ZAVVO_WIN32_BUILD:PATH=//p' "$build/CMakeCache.txt")/zavvo-sfx.exe" ||
    fail "share/zavvo/zavvo-sfx.exe is not the Windows build's stub"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$prefix/bin/zavvo-mksfx" --version)" = "zavvo-mksfx $version" ] || fail "zavvo-mksfx --version"
[ "$("$prefix/bin/zavvo-unsfx" --version)" = "zavvo-unsfx $version" ] || fail "zavvo-unsfx --version"
grep -q "^\.TH ZAVVO-MKSFX \"1\".*$version" "$prefix/share/man/man1/zavvo-mksfx.1" || fail "man page header"
grep -qi "exit status" "$prefix/share/man/man1/zavvo-unsfx.1" || fail "no exit status in the man page"
grep -q "MIT License" "$prefix/share/doc/zavvo/LICENSE" || fail "LICENSE"
grep -q "^## $version" "$prefix/share/doc/zavvo/CHANGELOG.md" || fail "CHANGELOG has no $version"

# The completion, as bash runs it for "zavvo-mksfx --ti<Tab>" and "zavvo-unsfx -<Tab>".
offered=$(PATH=$prefix/bin:$PATH bash -c '
    . "$1/share/bash-completion/completions/zavvo-mksfx"
    COMP_WORDS=(zavvo-mksfx --ti); COMP_CWORD=1; _zavvo_complete zavvo-mksfx; echo "${COMPREPLY[*]}"
    COMP_WORDS=(zavvo-unsfx -); COMP_CWORD=1; _zavvo_complete zavvo-unsfx; echo "${COMPREPLY[*]}"' bash "$prefix")
grep -qx -- "--title" <<<"$(sed -n 1p <<<"$offered")" || fail "completion of --ti: $offered"
grep -qw -- "-l" <<<"$(sed -n 2p <<<"$offered")" || fail "completion of zavvo-unsfx -: $offered"

"$src/tests/release/roundtrip.sh" "$prefix/bin/zavvo-mksfx" "$prefix/bin/zavvo-unsfx"
echo "install_tree: $(cd "$prefix" && find . -type f | wc -l) files installed and checked"

#!/usr/bin/env bash
# cmake --install into a fresh prefix: every file in its place, the versions agree, the bash
# completion offers the tools' options and values, the man pages (gzipped) name the installed paths,
# and the installed tools (which find the stub in ../share/zavvo) pack, list and extract a folder.
# Without a stub the install stops before it copies anything.
#   install_tree.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
# grep -q stops reading at its first match and its writer may then die of SIGPIPE, which pipefail
# reports as a failure: the checks below give grep a captured text instead of a pipe.
build=$1
src=$2
work=$3
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_tree: $*"; exit 1; }
for f in bin/zavvo-mksfx bin/zavvo-unsfx share/zavvo/zavvo-sfx.exe \
    share/man/man1/zavvo-mksfx.1.gz share/man/man1/zavvo-unsfx.1.gz share/man/man1/zavvo-sfx.1.gz \
    share/bash-completion/completions/zavvo-mksfx share/bash-completion/completions/zavvo-unsfx \
    share/doc/zavvo-sfx/README.md.gz share/doc/zavvo-sfx/copyright share/doc/zavvo-sfx/changelog.gz; do
    [ -s "$prefix/$f" ] || fail "$f is missing"
done
cmp -s "$prefix/share/zavvo/zavvo-sfx.exe" "$(sed -n 's/^ZAVVO_WIN32_BUILD:PATH=//p' "$build/CMakeCache.txt")/zavvo-sfx.exe" ||
    fail "share/zavvo/zavvo-sfx.exe is not the Windows build's stub"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$prefix/bin/zavvo-mksfx" --version)" = "zavvo-mksfx $version" ] || fail "zavvo-mksfx --version"
[ "$("$prefix/bin/zavvo-unsfx" --version)" = "zavvo-unsfx $version" ] || fail "zavvo-unsfx --version"
man1=$work/man1  # the installed pages, unpacked
mkdir -p "$man1"
for page in zavvo-mksfx zavvo-unsfx zavvo-sfx; do
    gzip -dc "$prefix/share/man/man1/$page.1.gz" >"$man1/$page.1" || fail "$page.1.gz is no gzip file"
done
grep -q "^\.TH ZAVVO-MKSFX \"1\".*$version" "$man1/zavvo-mksfx.1" || fail "man page header"
grep -qi "exit status" "$man1/zavvo-unsfx.1" || fail "no exit status in the man page"
grep -q "^License: Expat" "$prefix/share/doc/zavvo-sfx/copyright" || fail "copyright"
grep -q "^zavvo-sfx ($version) " <<<"$(gzip -dc "$prefix/share/doc/zavvo-sfx/changelog.gz")" || fail "changelog has no $version"

# The pages name the installed paths, and the builder's example survives help2man in one piece.
for page in zavvo-mksfx zavvo-unsfx zavvo-sfx; do
    grep -q "$prefix/share/doc/zavvo-sfx/README.md.gz" "$man1/$page.1" || fail "$page.1 names no installed README"
    ! grep -q "@ZAVVO_" "$man1/$page.1" || fail "$page.1 keeps a placeholder"
done
grep -qF "$prefix/share/zavvo/zavvo\\-sfx.exe" "$man1/zavvo-mksfx.1" || fail "zavvo-mksfx.1 names no stub"
man_text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/zavvo-mksfx.1.gz" 2>/dev/null)
grep -q -- '--destination "%TEMP%\\listino" \\$' <<<"$man_text" || fail "the example's first line: $man_text"
grep -q -- '^ *--run "><listino.pdf" --overwrite all listino/ listino.exe$' <<<"$man_text" || fail "the example's second line"
grep -q -- '^ *\[version-info\]$' <<<"$man_text" || fail "the project file example"
grep -q '/S' "$man1/zavvo-sfx.1" || fail "zavvo-sfx.1 lists no switches"

# The completion, as bash runs it: options, the choices of --level, the keys of --version-info,
# only icons (and folders) for --icon.
mkdir -p "$work/tab/cartella"
touch "$work/tab/marchio.ico" "$work/tab/MARCHIO2.ICO" "$work/tab/nota.txt"
complete_words() {  # the words of the command line, the last one being completed
    (cd "$work/tab" && PATH=$prefix/bin:$PATH bash -c '
        prefix=$1; shift
        . "$prefix/share/bash-completion/completions/$1"
        compopt() { :; }
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        "_${1//-/_}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' bash "$prefix" "$@")
}
[ "$(complete_words zavvo-mksfx --ti)" = "--title " ] || fail "completion of --ti: $(complete_words zavvo-mksfx --ti)"
[ "$(complete_words zavvo-mksfx --level 1)" = "1 10 11 12 " ] || fail "completion of --level 1"
[ "$(complete_words zavvo-mksfx --level = "")" = "0 1 10 11 12 2 3 4 5 6 7 8 9 " ] || fail "completion of --level="
[ "$(complete_words zavvo-mksfx --icon "")" = "MARCHIO2.ICO cartella marchio.ico " ] ||
    fail "completion of --icon: $(complete_words zavvo-mksfx --icon "")"
grep -qw "CompanyName=" <<<"$(complete_words zavvo-mksfx --version-info C)" || fail "completion of --version-info"
[ "$(complete_words zavvo-mksfx --version-info CompanyName =)" = " " ] || fail "completion of a version text"
[ "$(complete_words zavvo-mksfx --version-info CompanyName = c)" = " " ] || fail "completion of a version text"
grep -qw -- "-l" <<<"$(complete_words zavvo-unsfx -)" || fail "completion of zavvo-unsfx -"
[ "$(complete_words zavvo-unsfx -d "")" = "cartella " ] || fail "completion of zavvo-unsfx -d"

"$src/tests/release/roundtrip.sh" "$prefix/bin/zavvo-mksfx" "$prefix/bin/zavvo-unsfx"

# Without a stub, cmake --install stops before it copies anything: a build folder configured with a
# Windows build that holds none (nothing is built in it: the check comes first).
empty=$work/no-stub
cmake -S "$src" -B "$empty/build" -G Ninja -DZAVVO_TESTS=OFF -DZAVVO_WIN32_BUILD="$empty/win32" >/dev/null ||
    fail "configuring a build without a stub"
if cmake --install "$empty/build" --prefix "$empty/prefix" >"$empty/install.log" 2>&1; then
    fail "cmake --install without a stub succeeded"
fi
# (CMake wraps the message's lines at blanks.)
grep -q "no stub at $empty/win32/zavvo-sfx.exe: .* nothing was installed" <<<"$(tr -s ' \n' '  ' <"$empty/install.log")" ||
    fail "the refusal names the stub: $(cat "$empty/install.log")"
[ -z "$(find "$empty/prefix" -type f 2>/dev/null)" ] || fail "files installed without a stub: $(find "$empty/prefix" -type f)"
echo "install_tree: $(cd "$prefix" && find . -type f | wc -l) files installed and checked"

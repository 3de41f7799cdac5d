#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the tree is not as the repository's .clang-format
# lays it out. The formatter's version is pinned (./zavvo deps installs it): another version lays
# some lines out differently, and the check must give the same answer on every machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=${ZAVVO_CLANG_FORMAT:-clang-format-16}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find engine shell resources tools tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
bad=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    "$formatter" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check_format: not formatted by $formatter (run: $formatter -i FILE):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"

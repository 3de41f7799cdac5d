#!/usr/bin/env bash
# Pictures of every dialog of the stub at 96 and at 144 DPI, for the README: docs/dialogs/96/*.png and
# docs/dialogs/144/*.png. Needs a built win32 preset (./zavvo build). The UI fixtures are written by
# their ctest set-up tests; tests/ui/screenshot_tour.exe drives the dialogs and saves each window as a
# BMP; ImageMagick crops nothing more and stores an 8-bit palette PNG.
#   tools/screenshots.sh [OUTDIR]      (default: docs/dialogs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/dialogs}")
build=$root/build/win32
tour=$build/tests/ui/screenshot_tour.exe
[ -x "$tour" ] || { echo "screenshots: build the win32 preset first ($tour is missing)" >&2; exit 1; }

# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"
zavvo_wine_ready
ctest --test-dir "$build" -R '^ui_(fixtures|run_fixtures|action_fixtures)$' >/dev/null

shoot() {  # dpi prefix
    local dpi=$1 raw
    raw=$(mktemp -d)
    WINEPREFIX=$2 "$root/tools/wine-run" "$tour" "$(winepath -w "$raw" 2>/dev/null)" >/dev/null
    mkdir -p "$out/$dpi"
    for bmp in "$raw"/*.bmp; do
        convert "$bmp" -strip -colors 64 "PNG8:$out/$dpi/$(basename "${bmp%.bmp}").png"
    done
    rm -rf "$raw"
    echo "screenshots: $dpi DPI: $(ls "$out/$dpi" | wc -l) pictures in $out/$dpi"
}

shoot 96 "$WINEPREFIX"
"$root/tools/wine-dpi-prefix.sh" "$build/wineprefix-dpi144" 144
shoot 144 "$build/wineprefix-dpi144"

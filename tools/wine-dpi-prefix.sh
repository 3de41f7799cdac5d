#!/usr/bin/env bash
# Makes a Wine prefix of its own whose screen has DPI logical pixels per inch, for the UI tests at a
# DPI other than the shared prefix's 96: Wine 8 reads the setting at each process start from
# HKCU\Control Panel\Desktop LogPixels (before HKLM\...\Hardware Profiles\Current\Software\Fonts),
# so in the shared prefix it would reach every test that runs meanwhile.
#   tools/wine-dpi-prefix.sh PREFIX DPI
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PREFIX DPI" >&2; exit 2; }
export WINEPREFIX=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/wine-env.sh
. "$here/wine-env.sh"
zavvo_wine_ready
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null 2>&1 </dev/null 9>&-

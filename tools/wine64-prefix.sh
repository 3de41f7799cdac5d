#!/usr/bin/env bash
# Makes the 64-bit Wine prefix where the Windows suites run a second time: the 32-bit stub and test
# programs then run under WOW64, with the file-system and registry redirection of 64-bit Windows.
# The prefix has its own wineserver and its own Xvfb display, so its tests share nothing with the
# 32-bit prefix's.
#   tools/wine64-prefix.sh PREFIX
set -eu
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
export WINEPREFIX=$1 WINEARCH=win64 ZAVVO_OWN_DISPLAY=1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/wine-env.sh
. "$here/wine-env.sh"
zavvo_wine_ready
# A 32-bit process of this prefix must see 64-bit Windows, or the runs here test nothing new.
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || { echo "$0: $WINEPREFIX is no 64-bit prefix" >&2; exit 1; }

# Sourced by tools/wine-run and ./zavvo: the project's Wine prefix and display.
#   WINEPREFIX   defaults to build/wineprefix in the source tree
#   WINEARCH     win32 for a new prefix unless set; an existing prefix keeps the one it was made with
#                (Wine refuses the other), so the 64-bit prefix, where the 32-bit stub runs under
#                WOW64 as on most users' Windows, is named by WINEPREFIX alone
#   DISPLAY      when unset, one Xvfb per prefix is started and reused
zavvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$zavvo_root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine turns Windows names into Unix ones in the locale's character set: under the C locale (a clean
# environment, as a CI job or a fresh machine gives) a name outside ASCII cannot be made at all.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
*UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
*) export LC_ALL=C.UTF-8 ;;
esac
if grep -qs '^#arch=win64' "$WINEPREFIX/system.reg"; then
    export WINEARCH=win64
elif [ -f "$WINEPREFIX/system.reg" ]; then
    export WINEARCH=win32
else
    export WINEARCH=${WINEARCH:-win32}
fi
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

zavvo_xvfb() {
    local f=$WINEPREFIX/.xvfb-display
    if [ -z "${DISPLAY:-}" ] || [ "${ZAVVO_OWN_DISPLAY:-}" = 1 ]; then
        if [ -f "$f" ] && [ -e "/tmp/.X11-unix/X$(cat "$f")" ] && kill -0 "$(cat "$f.pid" 2>/dev/null)" 2>/dev/null; then
            export DISPLAY=:$(cat "$f")
        else
            local tmp
            tmp=$(mktemp)
            setsid Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$tmp" 2>/dev/null </dev/null 9>&- &
            echo $! >"$f.pid"
            for _ in $(seq 100); do [ -s "$tmp" ] && break; sleep 0.1; done
            tr -d '\n' <"$tmp" >"$f"
            rm -f "$tmp"
            export DISPLAY=:$(cat "$f")
        fi
        export ZAVVO_OWN_DISPLAY=1
    fi
}

# Makes the prefix and proves it holds a Windows folder that runs a program of its own architecture.
# wineboot's exit status does not say whether the Windows folder was filled: a prefix once marked
# ready without its kernel32.dll stays broken, and then every program in it, the Windows tools as
# the system's own attrib, ends at once with Wine's "could not load kernel32.dll" (exit 53, which a
# test sees without the message). Its output is kept in the prefix to be shown when this fails.
zavvo_wine_boot() {
    local log=$WINEPREFIX/.wineboot.log folder
    wineboot -i >"$log" 2>&1 </dev/null 9>&-
    wineserver -w 9>&-
    for folder in system32 $([ "$WINEARCH" = win64 ] && echo syswow64); do
        [ -f "$WINEPREFIX/drive_c/windows/$folder/kernel32.dll" ] || {
            echo "wine-env: wineboot left no $folder/kernel32.dll in $WINEPREFIX" >>"$log"
            return 1
        }
    done
    wine cmd /c exit 0 >>"$log" 2>&1 </dev/null 9>&- && wineserver -w 9>&-
}

# A prefix whose set-up failed is made again from nothing, once (its display and lock stay).
zavvo_wine_boot_again() {
    wineserver -k 9>&- 2>/dev/null
    wineserver -w 9>&-
    find "$WINEPREFIX" -mindepth 1 -maxdepth 1 ! -name .lock ! -name '.xvfb-display*' -exec rm -rf {} +
    zavvo_wine_boot
}

zavvo_wine_ready() {
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        zavvo_xvfb
        if [ ! -f "$WINEPREFIX/.zavvo-ready" ]; then
            zavvo_wine_boot || zavvo_wine_boot_again || {
                echo "wine-env: cannot make the Wine prefix $WINEPREFIX ($WINEARCH):" >&2
                tail -n 20 "$WINEPREFIX/.wineboot.log" >&2
                exit 1
            }
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null 9>&-
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 </dev/null 9>&-
            if [ -d /usr/share/wine/fonts ]; then
                cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
            fi
            wineserver -w 9>&-
            touch "$WINEPREFIX/.zavvo-ready"
        fi
    ) 9>"$WINEPREFIX/.lock" || return 1
    zavvo_xvfb
    # One persistent wineserver, started detached so it never holds a caller's pipes or the lock.
    setsid wineserver -p >/dev/null 2>&1 </dev/null || true
}

# Sourced by run.sh and server_requests.sh: the payloads, the three rivals of each, and run_rival.
# Expects here, root, native, win32 and work set. Leaves out (the Windows side's output folder).
stub="$win32/zavvo-sfx.exe"
mksfx="$native/zavvo-mksfx"
for f in "$stub" "$mksfx"; do
    [ -f "$f" ] || { echo "dialog_cost: $f missing (./zavvo bench builds it)" >&2; exit 2; }
done
command -v makensis >/dev/null || { echo "dialog_cost: makensis missing (./zavvo deps bench installs nsis)" >&2; exit 2; }
# shellcheck source=../../tools/wine-env.sh
. "$root/tools/wine-env.sh"
zavvo_wine_ready

# The payloads, written once; a changed generator writes them anew.
mkdir -p "$work"
if [ ! -f "$work/data.stamp" ] || [ "$here/make_files.py" -nt "$work/data.stamp" ]; then
    rm -rf "$work/data" "$work/data.tmp" "$work"/*.exe
    python3 "$here/make_files.py" "$work/data.tmp"
    mv "$work/data.tmp" "$work/data"
    touch "$work/data.stamp"
fi
if [ ! "$work/write_floor.exe" -nt "$here/write_floor.cpp" ]; then
    i686-w64-mingw32-g++ -O2 -s -static -Wall -Wextra "$here/write_floor.cpp" -o "$work/write_floor.exe"
fi
# Only the payloads of this run (run.sh's payloads; every one for server_requests.sh, which sets none).
for payload in ${payloads:-small big both text binary silent}; do
    # The stub is made anew each time: the build beside it may have changed. STUB_BEFORE, another
    # zavvo-sfx.exe (an older build), makes the rival "before", which takes its turns beside it.
    "$mksfx" --stub "$stub" --extract-at-once --no-success-message --overwrite all \
        --destination 'C:\zavvo-bench\stub' "$work/data/$payload" "$work/stub-$payload.exe" >/dev/null
    if [ -n "${STUB_BEFORE:-}" ]; then
        "$mksfx" --stub "$STUB_BEFORE" --extract-at-once --no-success-message --overwrite all \
            --destination 'C:\zavvo-bench\before' "$work/data/$payload" "$work/before-$payload.exe" >/dev/null
    fi
    if [ ! -f "$work/nsis-$payload.exe" ]; then
        cat > "$work/nsis-$payload.nsi" <<EOF
Unicode false
SetCompressor zlib
Name "Zavvo bench"
OutFile "$work/nsis-$payload.exe"
SilentInstall silent
RequestExecutionLevel user
InstallDir "C:\\zavvo-bench\\nsis"
Section
    SetOverwrite on
    SetOutPath "\$INSTDIR"
    File /r "$work/data/$payload/*"
SectionEnd
EOF
        makensis -V1 "$work/nsis-$payload.nsi" >/dev/null
    fi
done

out=$WINEPREFIX/drive_c/zavvo-bench
# run_rival RIVAL PAYLOAD: runs one rival (stub, before, nsis or floor) on one payload into $out/RIVAL with
# the caller's timed (which runs wine with the caller's environment); prints the seconds.
run_rival() {
    local status=0 t
    case $1 in
        stub | before)
            # The stub ends with 1 once its dialog has run; under /S (the silent payload) with the
            # engine's 0. Anything else is a failure.
            local switch=() expected=1
            [ "$2" != silent ] || { switch=(/S); expected=0; }
            t=$(timed "$work/$1-$2.exe" "${switch[@]}") || status=$?
            [ "$status" = "$expected" ] || { echo "dialog_cost: the stub ended with $status on $2" >&2; return 1; } ;;
        nsis)
            t=$(timed "$work/nsis-$2.exe") || { echo "dialog_cost: the NSIS installer failed on $2" >&2; return 1; } ;;
        floor)
            t=$(timed "$work/write_floor.exe" "Z:$work/data/$2.pack" 'C:\zavvo-bench\floor') ||
                { echo "dialog_cost: write_floor failed on $2" >&2; return 1; } ;;
    esac
    echo "$t"
}

#!/usr/bin/env bash
# The demo: packs tools/demo/sample with the builder and runs the result under Wine.
# With a display the dialog is shown and the user drives it. Without one (./zavvo started its own
# Xvfb), the demo screenshots the main dialog, closes it, then runs an extract-at-once copy, screenshots
# the progress dialog, and lists what was extracted under build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
zavvo_wine_ready
out=$root/build/demo
mksfx=$root/build/native/zavvo-mksfx
stub=$root/build/win32/zavvo-sfx.exe
rm -rf "$out"
mkdir -p "$out/sample"
cp -r "$root/tools/demo/sample/." "$out/sample/"
dest_unix=$out/estratti
dest=$(winepath -w "$dest_unix" 2>/dev/null)

"$mksfx" --stub "$stub" --title "Dimostrazione Zavvo SFX" --destination "$dest" \
    --run "><leggimi.txt" --ask-before-run --show-overwrite-choice "$out/sample" "$out/demo.exe"
echo "demo: wrote $out/demo.exe ($(stat -c %s "$out/demo.exe") bytes)"

if [ "${ZAVVO_OWN_DISPLAY:-}" != 1 ]; then
    echo "demo: showing the dialog on $DISPLAY"
    set +e
    wine "$out/demo.exe"
    rc=$?
    echo "demo: exit code $rc"
    exit 0
fi

wait_window() {  # name, seconds -> prints the X window id
    local id=""
    for _ in $(seq $(( $2 * 10 ))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

echo "demo: no display; running under Xvfb $DISPLAY"
wine "$out/demo.exe" & pid=$!
if id=$(wait_window "Dimostrazione Zavvo SFX" 60); then
    sleep 1
    timeout 30 import -window "$id" "$out/main-dialog.png"
    echo "demo: screenshot of the main dialog: $out/main-dialog.png"
    xdotool key --window "$id" Escape 2>/dev/null || true
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null && xdotool windowclose "$id" 2>/dev/null || true
else
    echo "demo: the main dialog did not appear" >&2
    kill $pid 2>/dev/null || true
fi
set +e
wait $pid
rc=$?
set -e
echo "demo: the main dialog closed, exit code $rc"

# Extract at once: a larger member keeps the progress dialog up long enough to be photographed.
mkdir -p "$out/sample/dati"
for i in $(seq 1 400000); do echo "riga $i del registro dimostrativo di Zavvo SFX"; done > "$out/sample/dati/registro.txt"
"$mksfx" --stub "$stub" --title "Dimostrazione Zavvo SFX" --destination "$dest" \
    --extract-at-once --no-success-message --overwrite all "$out/sample" "$out/demo-at-once.exe"
wine "$out/demo-at-once.exe" & pid=$!
if id=$(wait_window "Dimostrazione Zavvo SFX" 60); then
    # The run may end while the picture is taken: import then waits for a window that is gone.
    if timeout 10 import -window "$id" "$out/progress-dialog.png" 2>/dev/null; then
        echo "demo: screenshot of the progress dialog: $out/progress-dialog.png"
    else
        echo "demo: the progress dialog closed before its screenshot was taken"
    fi
fi
set +e
wait $pid
rc=$?
set -e
echo "demo: extract-at-once run ended with exit code $rc; extracted into $dest_unix:"
(cd "$dest_unix" 2>/dev/null && find . -type f -printf '  %P  (%s bytes)\n' | sort) || echo "  (nothing)"

#!/bin/sh
# The real program on the caller's X server, without a sound server: a file on the command line
# opens its window, a second start with the same file (in other letters) brings that window
# forward and exits, and the first keeps running with its one window.
set -eu
morva=$1
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
export PULSE_SERVER=unix:/nonexistent/morva/native
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
sox -q -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 0.2 sine 440

windows() { xwininfo -root -tree | grep -c "\"$1\"" || true; }
wait_for_window() {
    tries=0
    while [ "$(windows "$1")" -lt 1 ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ]; then echo "no window \"$1\""; exit 1; fi
        sleep 0.1
    done
}

"$morva" "$work/a.wav" &
pid=$!
wait_for_window "Morva - a.wav"

timeout 30 "$morva" "$work/A.WAV" || { echo "the second start did not hand over and exit"; exit 1; }
kill -0 "$pid" || { echo "the first instance has gone"; exit 1; }
[ "$(windows "Morva - a.wav")" -eq 1 ] || { echo "expected one window for a.wav"; exit 1; }
[ "$(windows "Morva - A.WAV")" -eq 0 ] || { echo "a second window was opened"; exit 1; }
[ "$(windows "Morva - Untitled")" -eq 0 ] || { echo "an empty document was opened as well"; exit 1; }
echo "window smoke test passed"

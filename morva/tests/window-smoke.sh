#!/bin/sh
# The real program on the caller's X server, without a sound server: a file on the command line
# opens its window, a second start with the same file (through a link) brings that window forward
# and exits, and a third with a file whose name differs only in letter case hands it over too and
# gets a window of its own: on this file system that is another file.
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
sox -q -n -r 44100 -c 2 -b 16 "$work/A.WAV" synth 0.2 sine 880
ln -s "$work/a.wav" "$work/link.wav"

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

timeout 30 "$morva" "$work/link.wav" || { echo "the second start did not hand over and exit"; exit 1; }
kill -0 "$pid" || { echo "the first instance has gone"; exit 1; }
[ "$(windows "Morva - a.wav")" -eq 1 ] || { echo "expected one window for a.wav"; exit 1; }
[ "$(windows "Morva - link.wav")" -eq 0 ] || { echo "a second window was opened for a.wav"; exit 1; }

timeout 30 "$morva" "$work/A.WAV" || { echo "the third start did not hand over and exit"; exit 1; }
wait_for_window "Morva - A.WAV"
[ "$(windows "Morva - a.wav")" -eq 1 ] || { echo "a.wav lost its window"; exit 1; }
[ "$(windows "Morva - Untitled")" -eq 0 ] || { echo "an empty document was opened as well"; exit 1; }
echo "window smoke test passed"

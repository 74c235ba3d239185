#!/bin/sh
# The real program on the caller's X server, without a sound server: a file on the command line
# opens its window, a second start with the same file (through a link) brings that window forward
# and exits, and a third with a file whose name differs only in letter case hands it over too and
# gets a window of its own: on this file system that is another file.
set -eu
morva=$1
. "$(dirname "$0")/private-session.sh"
sox -q -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 0.2 sine 440
sox -q -n -r 44100 -c 2 -b 16 "$work/A.WAV" synth 0.2 sine 880
ln -s "$work/a.wav" "$work/link.wav"

"$morva" "$work/a.wav" &
pid=$!
wait_for_windows "Morva - a.wav" 1

timeout 30 "$morva" "$work/link.wav" || { echo "the second start did not hand over and exit"; exit 1; }
kill -0 "$pid" || { echo "the first instance has gone"; exit 1; }
[ "$(windows "Morva - a.wav")" -eq 1 ] || { echo "expected one window for a.wav"; exit 1; }
[ "$(windows "Morva - link.wav")" -eq 0 ] || { echo "a second window was opened for a.wav"; exit 1; }

timeout 30 "$morva" "$work/A.WAV" || { echo "the third start did not hand over and exit"; exit 1; }
wait_for_windows "Morva - A.WAV" 1
[ "$(windows "Morva - a.wav")" -eq 1 ] || { echo "a.wav lost its window"; exit 1; }
[ "$(windows "Morva - Untitled")" -eq 0 ] || { echo "an empty document was opened as well"; exit 1; }
echo "window smoke test passed"

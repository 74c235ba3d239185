#!/bin/sh
# The real program on the caller's X server, typed at as a user types: Ctrl+, shows Preferences,
# where Channels becomes Mono; Ctrl+Alt+N shows New Document, whose OK with 48000 Hz, Mono and
# 24 bits opens a second window; the choices are in the settings file after Quit and the program
# starts again with them.
set -eu
morva=$1
. "$(dirname "$0")/private-session.sh"

has_key() { grep -A1 "<key>$1</key>" "$XDG_CONFIG_HOME/morva/Morva.plist" | grep -q "<integer>$2</integer>"; }

"$morva" &
pid=$!
wait_for_windows "Morva - Untitled" 1
wait_for_focus "Morva - Untitled"
xdotool key ctrl+comma
wait_for_windows "Preferences" 1
wait_for_focus "Preferences"
# Channels is the second control; Mono its first entry.
xdotool key Tab Up Escape
wait_for_focus "Morva - Untitled"
xdotool key ctrl+alt+n
wait_for_windows "New Document" 1
wait_for_focus "New Document"
xdotool key ctrl+a type 48000
xdotool key Tab Up Tab ctrl+a
xdotool type 24
xdotool key Return
wait_for_windows "Morva - Untitled" 2
wait_for_focus "Morva - Untitled"
xdotool key ctrl+q
wait "$pid" || { echo "Quit did not end the program"; exit 1; }
pid=
for entry in "documentFormat.channelCount 1" "custom_documentFormat.sampleRate 48000" \
    "custom_documentFormat.channelCount 1" "custom_documentFormat.bitDepth 24"; do
    # shellcheck disable=SC2086
    has_key $entry || { echo "not stored: $entry"; exit 1; }
done

"$morva" &
pid=$!
wait_for_windows "Morva - Untitled" 1
echo "preferences smoke test passed"

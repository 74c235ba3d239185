#!/usr/bin/env bash
# Runs a command on a private virtual X server (Xvfb, 1280x800, 24 bits): DISPLAY names it, and a
# random token, written to its root window's _MORVA_PRIVATE_DISPLAY property and to
# MORVA_VIRTUAL_DISPLAY, says it is ours: tests that press keys or start the program check that the
# display holds the token (testsupport/PrivateDisplay.h), so an inherited variable never makes a
# desktop's display ours. Under a run that already has one, the command uses that one, so a whole
# test run shares a single server. The server is stopped by its pid however the run ends.
set -euo pipefail

property=_MORVA_PRIVATE_DISPLAY
# The token the display names holds.
display_token() {
  xprop -display "$1" -root -notype "$property" 2>/dev/null | sed -n "s/^$property = \"\(.*\)\"\$/\1/p"
}

if [ -n "${MORVA_VIRTUAL_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] &&
  [ "$(display_token "$DISPLAY")" = "$MORVA_VIRTUAL_DISPLAY" ]; then
  exec "$@"
fi

display_dir=$(mktemp -d "${TMPDIR:-/tmp}/morva-display.XXXXXX")
server_pid=
stop_virtual_display() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$display_dir"
}
trap stop_virtual_display EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it once it accepts connections. Without key
# repeat (-r): on a loaded machine a synthetic key's release can come later than the repeat delay,
# and the repeat would press the key again (Play, then Pause).
exec {number_fd}>"$display_dir/number"
Xvfb -displayfd "$number_fd" -screen 0 1280x800x24 -nolisten tcp -noreset -r \
  >"$display_dir/server.log" 2>&1 &
server_pid=$!
exec {number_fd}>&-
for _ in $(seq 100); do
  [ -s "$display_dir/number" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$display_dir/number" ]; then
  echo "Xvfb did not start: $(tail -n 3 "$display_dir/server.log" | tr '\n' ' ')" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$display_dir/number")"
token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
if ! xprop -display "$DISPLAY" -root -f "$property" 8s -set "$property" "$token" ||
  [ "$(display_token "$DISPLAY")" != "$token" ]; then
  echo "could not mark the virtual display $DISPLAY as ours (xprop, from x11-utils)" >&2
  exit 1
fi
export MORVA_VIRTUAL_DISPLAY=$token
echo "Private virtual display started: $DISPLAY"

"$@"

#!/usr/bin/env bash
# Runs a command on a private virtual X server (Xvfb, 1280x800, 24 bits): DISPLAY names it and
# MORVA_VIRTUAL_DISPLAY says it is ours. Under a run that already has one, the command uses that
# one, so a whole test run shares a single server. The server is stopped by its pid however the
# run ends.
set -euo pipefail

if [ -n "${MORVA_VIRTUAL_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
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
export MORVA_VIRTUAL_DISPLAY=started
echo "Private virtual display started: $DISPLAY"

"$@"

#!/bin/sh
# Window tests pointed at a display the run did not start put nothing there: on an X server of
# this script's own that holds no token, with the run's variable set as a desktop session might
# inherit it, every test the filter names skips, says it is missing what scripts/test.sh provides,
# and no window appears. The display script, told the same, starts a server of its own.
# Usage: foreign-display-check.sh <test program> <with-virtual-display.sh> <gtest filter>
set -eu
tests=$1
with_display=$2
filter=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/morva-foreign.XXXXXX")
server=
cleanup() {
    [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/number" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
    [ -s "$work/number" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/number" ] || { echo "Xvfb did not start: $(cat "$work/server.log")"; exit 1; }
foreign=":$(tr -d '\n' <"$work/number")"

DISPLAY=$foreign MORVA_VIRTUAL_DISPLAY=inherited QT_QPA_PLATFORM=xcb MORVA_SKIP_LOG=$work/skips \
    "$tests" --gtest_filter="$filter" >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
ran=$(grep -c '^\[ RUN      \]' "$work/run.log" || true)
skipped=$(grep -c "$(printf '\t')Missing what scripts/test.sh provides: " "$work/skips" 2>/dev/null || true)
skipped=${skipped:-0}
[ "$ran" -gt 0 ] || { echo "no test ran"; cat "$work/run.log"; exit 1; }
[ "$skipped" -eq "$ran" ] || { echo "$ran tests ran, $skipped skipped for want of the run's display"; cat "$work/run.log"; exit 1; }
windows=$(xwininfo -display "$foreign" -root -children | sed -n 's/^ *\([0-9]*\) child.*/\1/p')
[ "$windows" = 0 ] || { echo "$windows windows appeared on a display the tests did not start"; exit 1; }

used=$(DISPLAY=$foreign MORVA_VIRTUAL_DISPLAY=inherited "$with_display" sh -c 'echo "$DISPLAY"' | tail -n 1)
[ "$used" != "$foreign" ] || { echo "the display script took $foreign for its own"; exit 1; }
echo "$ran tests skipped on $foreign and left it empty"

# Sourced by the real-program scripts: a private folder for the run, removed with the started
# program however the script ends; its own runtime, configuration, cache and scratch folders; no
# sound server; and waiting for windows by title on the caller's X server.
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
# The plug-in catalogue the build's tests remember (ctest names it), else one of the run's own.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$work/cache}"
export PULSE_SERVER=unix:/nonexistent/morva/native
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

windows() { xwininfo -root -tree | grep -c "\"$1\"" || true; }
# wait_for_windows <title> <count>: at most 30 s.
wait_for_windows() {
    tries=0
    while [ "$(windows "$1")" -lt "$2" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ]; then echo "no window \"$1\" ($2 expected)"; exit 1; fi
        sleep 0.1
    done
}
# wait_for_focus <title>: until the keyboard is on a window with that title, at most 30 s. Keys
# sent before then would go to the window that had it, or nowhere (no window manager hands it on).
wait_for_focus() {
    tries=0
    until focus=$(xdotool getwindowfocus -f 2>/dev/null) &&
        xdotool search --name "^$1\$" 2>/dev/null | grep -qx "$focus"; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ]; then echo "the keyboard never reached \"$1\""; exit 1; fi
        sleep 0.1
    done
}

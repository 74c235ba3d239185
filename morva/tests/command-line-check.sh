#!/bin/sh
# The program's answers on the command line, without a display or a running Morva: --help and
# --version print on standard output and end with 0, an unknown option is refused on standard error
# with 2, and neither starts a window nor hands anything to another instance.
set -eu
morva=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
        "$morva" "$@" >"$home/out" 2>"$home/err"; }

for option in --version -v; do
    run "$option" && code=0 || code=$?
    [ "$code" = 0 ] || fail "$option ended with $code"
    grep -qx "Morva [0-9][0-9.]* (engine [0-9.]*)" "$home/out" || fail "$option printed: $(cat "$home/out")"
    [ ! -s "$home/err" ] || fail "$option wrote to standard error: $(cat "$home/err")"
done
for option in --help -h; do
    run some.wav "$option" && code=0 || code=$?
    [ "$code" = 0 ] || fail "$option ended with $code"
    grep -q "^Usage: morva " "$home/out" || fail "$option printed no usage"
    grep -q -- "--version" "$home/out" || fail "$option does not name --version"
done
# After "--" an option's name is a file's, so the program would start: asked nothing here.
run --frobnicate && code=0 || code=$?
[ "$code" = 2 ] || fail "an unknown option ended with $code"
[ ! -s "$home/out" ] || fail "an unknown option wrote to standard output"
grep -q "unknown option .--frobnicate." "$home/err" || fail "an unknown option was not named: $(cat "$home/err")"
[ ! -e "$home/morva/instance" ] || fail "an answer left an instance socket"

exit "$status"

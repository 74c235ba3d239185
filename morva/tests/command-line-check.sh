#!/bin/sh
# The program's answers on the command line, without a display or a running Morva: --help and
# --version print on standard output and end with 0, an unknown option is refused on standard error
# with 2, and neither starts a window nor hands anything to another instance. A start with no display,
# or with one that cannot be reached, says so in one line and ends with 1, not with an abort.
set -eu
morva=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$home" \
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
# After "--" an option's name is a file's, so the program would start: asked nothing here. The
# toolkit's own options (and their values) are not refused.
for case in "--frobnicate|--frobnicate" "-x.wav|-x.wav" "-style fusion --frobnicate some.wav|--frobnicate"; do
    args=${case%|*} unknown=${case#*|}
    # shellcheck disable=SC2086 # the words of a case
    run $args && code=0 || code=$?
    [ "$code" = 2 ] || fail "'$args' ended with $code: $(cat "$home/err")"
    [ ! -s "$home/out" ] || fail "'$args' wrote to standard output"
    grep -q -- "unknown option .$unknown." "$home/err" || fail "'$args': the option was not named: $(cat "$home/err")"
done
[ ! -e "$home/morva/instance" ] || fail "an answer left an instance socket"

# A file to open but no window system to show it on: one line, status 1.
one_line_refusal() {
    [ "$code" = 1 ] || fail "$1 ended with $code: $(cat "$home/err")"
    [ "$(wc -l <"$home/err")" = 1 ] || fail "$1 said more than one line: $(cat "$home/err")"
    grep -q "$2" "$home/err" || fail "$1 did not say so: $(cat "$home/err")"
}
run some.wav && code=0 || code=$?
one_line_refusal "a start without a display" "no display"
unused=917
while [ -e "/tmp/.X11-unix/X$unused" ]; do unused=$((unused + 1)); done
run_on() { env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$1" HOME="$home" XDG_RUNTIME_DIR="$home" \
        "$morva" some.wav >"$home/out" 2>"$home/err"; }
run_on ":$unused" && code=0 || code=$?
one_line_refusal "a start on a display that is not there" "display .:$unused. cannot be reached"

exit "$status"

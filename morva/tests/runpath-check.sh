#!/bin/sh
# Reads the dynamic section of every program and shared library of the build tree and of what
# `cmake --install` puts in place: no run path may hold an empty or relative entry (the loader
# would search the working folder, where anyone's libraries may lie), and the installed program
# finds our shared library inside the install.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
check() {
    for file in $(find "$1" -type f \( -perm -u+x -o -name '*.so*' \) ! -path '*/CMakeFiles/*'); do
        [ "$(head -c 4 "$file" | od -An -c | tr -d ' \n')" = '177ELF' ] || continue
        paths=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
        [ -n "$paths" ] || continue
        # Entries between colons, each on a line of its own; an empty line is an empty entry.
        printf '%s\n' "$paths" | tr ':' '\n' | while IFS= read -r entry; do
            case $entry in
            /* | '$ORIGIN' | '$ORIGIN'/*) ;;
            *) echo "$file: run path [$paths] has the entry '$entry'"; exit 1 ;;
            esac
        done || status=1
    done
}
check "$build"
check "$prefix"

library=$(LD_LIBRARY_PATH= ldd "$prefix/bin/morva" | sed -n 's/.*libnrrater[^ ]* => \([^ ]*\).*/\1/p')
case $library in
"$prefix"/*) ;;
*) echo "the installed program finds libnrrater at '$library', not inside the install"; status=1 ;;
esac
[ $status -eq 0 ] && echo "run path check passed"
exit $status

#!/bin/sh
# Installs the build into a temporary prefix and checks what the desktop reads: the desktop entry
# validates, the user manual is in place and the shared MIME database maps *.mrv and *.wnx to our
# document type; and the plug-in scanner lies where the installed program looks for it, and runs.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/morva.desktop"
[ -f "$prefix/share/icons/hicolor/scalable/apps/morva.svg" ] || { echo "no icon"; exit 1; }
[ -x "$prefix/bin/morva" ] || { echo "no program"; exit 1; }
# Help opens the manual at this place relative to the program.
[ -f "$prefix/bin/../share/doc/morva/manual.html" ] || { echo "no user manual"; exit 1; }
scanner="$prefix/bin/../libexec/morva/morva-plugin-scanner"
[ -x "$scanner" ] || { echo "no plug-in scanner where the program looks for it"; exit 1; }
# Given no bundle on its input, it reports on its report descriptor that it has loaded none and is
# done; it is told the process that started it (here the shell it replaces was started by).
[ "$(sh -c 'exec "$0" "$PPID" 3>&1 >/dev/null </dev/null' "$scanner" | tr '\n' ' ')" = "shared loaded done " ] ||
    { echo "the installed plug-in scanner does not run"; exit 1; }
for glob in '*.mrv' '*.wnx'; do
    grep -qF "application/x-morva-document:$glob" "$prefix/share/mime/globs2" ||
        { echo "$glob is not mapped to our document type"; exit 1; }
done
grep -q "application/x-morva-document" "$prefix/share/applications/mimeinfo.cache" ||
    { echo "the desktop database does not know who opens our documents"; exit 1; }
echo "install check passed"

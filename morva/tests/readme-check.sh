#!/bin/sh
# Runs the commands the README gives a newcomer, as written and in the order they come, in a copy of
# the tree as a clone holds it and with a home of its own: the start command (asked only for the
# version, so that no window opens), the install into ~/.local and the uninstall. The installed
# program answers from the PATH a login gives, and after the uninstall every installed file is gone
# and nothing in ~/.local names Morva any more. The whole suite's command is not run from within it.
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone home=$work/home
mkdir "$clone" "$home"
# The compiler cache stays the user's under the home of our own: the copy's objects come from it.
CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
export CCACHE_DIR MORVA_JOBS=${MORVA_JOBS:-4}
# What a clone of the tree would hold: the tracked files as they are now, and new ones not ignored.
git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$clone"
[ -f /etc/skel/.profile ] && cp /etc/skel/.profile "$home/"

fail() { echo "FAIL: $*"; exit 1; }
in_clone() { (cd "$clone" && HOME=$home sh -c "$1"); }
commands=$(sed -n 's/^    \([^ ].*\)$/\1/p' "$source/README.md")
[ -n "$commands" ] || fail "the README gives no commands"
installed=
echo "$commands" | {
    while IFS= read -r command; do
        echo "\$ $command"
        case $command in
        scripts/test.sh*) continue ;;
        scripts/run.sh)
            version=$(in_clone "$command --version") || fail "the start command failed"
            echo "$version" | grep -q "^Morva [0-9]" || fail "the started program printed: $version"
            continue ;;
        esac
        in_clone "$command" || fail "'$command' failed"
        case $command in
        *"cmake --install"*)
            manifest=$(find "$clone" -name install_manifest.txt)
            [ -n "$manifest" ] || fail "the install wrote no manifest"
            installed=$(cat "$manifest")
            for file in $installed; do
                case $file in "$home/.local/"*) ;; *) fail "installed outside ~/.local: $file" ;; esac
                [ -e "$file" ] || fail "listed but not installed: $file"
            done
            # A login on Debian puts ~/.local/bin on the PATH once it exists.
            answer=$(env -i HOME="$home" bash -lc 'morva --version') || fail "no morva on the PATH of a login"
            echo "$answer" | grep -q "^Morva [0-9]" || fail "the installed program printed: $answer" ;;
        esac
    done
    [ -n "$installed" ] || fail "the README gives no install command"
    for file in $installed; do
        [ ! -e "$file" ] || fail "left after the uninstall: $file"
    done
    left=$(grep -rli morva "$home/.local" || true)
    [ -z "$left" ] || fail "files naming Morva left after the uninstall: $left"
}
echo "README commands check passed"

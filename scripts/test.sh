#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the audio tests run against a private
# sound server (scripts/with-sound-server.sh), the window tests on one private virtual X server
# (scripts/with-virtual-display.sh). Since this script gives them the display, the sound server and
# every tool and plug-in it installs, a test that skips for want of one of those fails the run
# (testsupport/RunSkip.h); every other skip is listed by name with its reason, so none hides in
# the passing count. Then the tests that most need a sanitizer run again under one
# (scripts/sanitize.sh), and the optimised build a user or packager makes, without the tests, must
# compile with warnings as errors (build-release/, or $MORVA_RELEASE_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "${MORVA_BUILD_DIR:-$root/build}"
skips=$(mktemp "${TMPDIR:-/tmp}/morva-skips.XXXXXX")
trap 'rm -f "$skips"' EXIT
status=0
MORVA_SKIP_LOG=$skips "$root/scripts/with-sound-server.sh" "$root/scripts/with-virtual-display.sh" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 || status=$?
tag=$(printf '\tMissing what scripts/test.sh provides: ')
other=$(grep -vF "$tag" "$skips" | sort | sed 's/\t/: /; s/^/  /' || true)
missing=$(grep -F "$tag" "$skips" | sort | sed 's/\t/: /; s/^/  /' || true)
[ -z "$other" ] || printf 'Skipped, not for want of what this script provides:\n%s\n' "$other"
if [ -n "$missing" ]; then
  printf 'FAILED: skipped for want of what this script provides:\n%s\n' "$missing"
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"
"$root/scripts/sanitize.sh"
MORVA_BUILD_DIR=${MORVA_RELEASE_DIR:-$root/build-release} MORVA_BUILD_TYPE=Release "$root/scripts/build.sh" \
  -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF -DMORVA_WARNINGS_AS_ERRORS=ON

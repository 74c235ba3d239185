#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the audio tests run against a private
# sound server (scripts/with-sound-server.sh), the window tests on one private virtual X server
# (scripts/with-virtual-display.sh). Then the tests that most need a sanitizer run again
# under one (scripts/sanitize.sh), and the optimised build a user or packager makes, without the
# tests, must compile with warnings as errors (build-release/, or $MORVA_RELEASE_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "${MORVA_BUILD_DIR:-$root/build}"
"$root/scripts/with-sound-server.sh" "$root/scripts/with-virtual-display.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
"$root/scripts/sanitize.sh"
MORVA_BUILD_DIR=${MORVA_RELEASE_DIR:-$root/build-release} MORVA_BUILD_TYPE=Release "$root/scripts/build.sh" \
  -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF -DMORVA_WARNINGS_AS_ERRORS=ON

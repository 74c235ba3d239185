#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; the audio tests run against a private
# sound server (scripts/with-sound-server.sh). Then the engine's file-facing libraries' tests run
# again under the address and undefined-behaviour sanitizers (scripts/sanitize.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "${MORVA_BUILD_DIR:-$root/build}"
"$root/scripts/with-sound-server.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
"$root/scripts/sanitize.sh"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Morva.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${MORVA_BUILD_DIR:-$root/build}/morva/morva" "$@"

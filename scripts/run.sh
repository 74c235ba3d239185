#!/usr/bin/env bash
# Installs what building and running Morva needs and is missing, builds the program alone (no tests,
# no benchmarks) into build-program/ (or $MORVA_PROGRAM_DIR), and starts it. A folder of its own
# keeps the test build's configuration (build/) as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program_build=${MORVA_PROGRAM_DIR:-$root/build-program}
"$root/scripts/install-deps.sh" --program
MORVA_BUILD_DIR=$program_build MORVA_BUILD_TARGET=morva "$root/scripts/build.sh" \
  -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF
exec "$program_build/morva/morva" "$@"

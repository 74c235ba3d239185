#!/usr/bin/env bash
# Runs the bundle mutation test on many more damaged bundles than CI does, by hand:
#   scripts/fuzz-bundles.sh [mutations (default 50000)] [seed (default: from the clock)]
# Every bundle that opens for editing must save and reopen; a failure prints its seed and run, so
# the same damage comes back with the same seed. Uses the test program of build/ (or
# $MORVA_BUILD_DIR), built by scripts/build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVA_BUILD_DIR:-$root/build}
export MORVA_BUNDLE_MUTATIONS=${1:-50000}
export MORVA_BUNDLE_MUTATION_SEED=${2:-$(date +%s)}
echo "$MORVA_BUNDLE_MUTATIONS mutations from seed $MORVA_BUNDLE_MUTATION_SEED"
time "$build/vesk/document/vesk_document_tests" --gtest_brief=1 --gtest_filter='BundleMutation.*'

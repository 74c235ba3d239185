#!/usr/bin/env bash
# Configures the project with every combination of its two build options (the tests, the
# benchmarks) into one scratch folder, from the barest up, and fails on the first that CMake
# refuses, such as a benchmark linking a test library that only the tests look for. A second
# configure of the same folder reuses the first one's probes, so the whole check takes seconds.
# Usage: build-options-check.sh [C compiler] [C++ compiler]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

compilers=()
[ -n "${1:-}" ] && compilers+=("-DCMAKE_C_COMPILER=$1")
[ -n "${2:-}" ] && compilers+=("-DCMAKE_CXX_COMPILER=$2")
for options in "OFF OFF" "OFF ON" "ON OFF" "ON ON"; do
  read -r tests bench <<<"$options"
  if ! cmake -S "$root" -B "$build" -G Ninja "${compilers[@]}" -DMORVA_BUILD_TESTS="$tests" \
    -DMORVA_BUILD_BENCH="$bench" >"$build/configure.log" 2>&1; then
    echo "FAILED: configure with MORVA_BUILD_TESTS=$tests MORVA_BUILD_BENCH=$bench:"
    grep -A8 'CMake Error' "$build/configure.log" || tail -20 "$build/configure.log"
    exit 1
  fi
done
echo "every combination of the build options configures"

#!/usr/bin/env bash
# Configures the project with every combination of its two build options (the tests, the
# benchmarks) into one scratch folder, from the barest up, and fails on the first that CMake
# refuses, such as a benchmark linking a test library that only the tests look for, or that leaves
# out a benchmark the tests' build has: every benchmark builds wherever the benchmarks are on. A
# second configure of the same folder reuses the first one's probes, so the whole check takes
# seconds.
# Usage: build-options-check.sh [C compiler] [C++ compiler]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

# The benchmark programs the configured build would link.
benchmarks() {
  ninja -C "$build" -t targets all | sed -n 's|^\(bench/[^:]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort
}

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
  if [ "$bench" = ON ]; then
    benchmarks >"$build/benchmarks-tests-$tests.txt"
    if [ ! -s "$build/benchmarks-tests-$tests.txt" ]; then
      echo "FAILED: no benchmark program with MORVA_BUILD_TESTS=$tests MORVA_BUILD_BENCH=ON"
      exit 1
    fi
  fi
done
if ! missing=$(diff "$build/benchmarks-tests-OFF.txt" "$build/benchmarks-tests-ON.txt"); then
  echo "FAILED: the benchmarks differ without the tests (< only without, > only with):"
  echo "$missing"
  exit 1
fi
echo "every combination of the build options configures, each with every benchmark"

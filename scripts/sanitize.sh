#!/usr/bin/env bash
# Builds the property-list, storage, document and sound-file libraries' tests with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ (or $MORVA_SANITIZE_DIR)
# and runs them. A whole second build of every library would not fit CI's time on two cores;
# these four hold the code that parses files from outside and owns the user's samples.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVA_SANITIZE_DIR:-$root/build-sanitize}
programs=(platform_foundation_tests vesk_storage_tests vesk_document_tests vesk_audiofile_tests)

export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content

# -O1 with line tables only: quick to compile, still readable stacks, assertions kept.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DMORVA_SANITIZE=address \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" -DMORVA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${programs[@]}"

# Reports end in abort() so the test main shows the failing test's held log with the report.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
for program in "${programs[@]}"; do
  echo "== $program under AddressSanitizer and UndefinedBehaviorSanitizer"
  path=$(find "$build" -name "$program" -type f -executable | head -n 1)
  "$path" --gtest_brief=1
done

#!/usr/bin/env bash
# Runs the tests that most need a sanitizer under one, each build kept in its own folder:
# - AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/, or $MORVA_SANITIZE_DIR): the
#   property-list, storage, document and sound-file libraries, which parse files from outside and
#   own the user's samples, and the toolkit (offscreen; its real windows stay in the main run);
# - ThreadSanitizer (build-tsan/, or $MORVA_TSAN_DIR): the devices and the document controller,
#   whose players, recorders and transports cross threads (the tests on the real sound server stay
#   in the main run), the plug-in catalogue, which the launch scans on a worker while the menus
#   read it, the plug-in host, whose controls, presets and worker meet its render, and the
#   waveform, whose peak levels and overview envelopes are made on workers and drawn on the main
#   thread (offscreen; its real windows stay in the main run).
# A whole second build of every library would not fit CI's time on two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
address_build=${MORVA_SANITIZE_DIR:-$root/build-sanitize}
thread_build=${MORVA_TSAN_DIR:-$root/build-tsan}
address_programs=(platform_foundation_tests vesk_storage_tests vesk_document_tests vesk_audiofile_tests
                  nruikit_tests)
thread_programs=(vesk_foundation_tests vesk_devices_tests morva_project_tests vesk_dsp_tests platform_plugins_tests
                 morva_waveform_tests)

export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
export QT_QPA_PLATFORM=offscreen
# The bundle mutations run ten times slower here; the main run tries the full number.
export MORVA_BUNDLE_MUTATIONS=${MORVA_BUNDLE_MUTATIONS:-300}

# build <folder> <sanitizer> <programs...>: -O1 with line tables only: quick to compile, still
# readable stacks, assertions kept.
build() {
  local folder=$1 sanitizer=$2
  shift 2
  cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DMORVA_SANITIZE="$sanitizer" \
    -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" -DMORVA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$folder" --parallel "${MORVA_JOBS:-$(nproc)}" --target "$@"
}

# run <folder> <program> <what> [gtest arguments...]
run() {
  local folder=$1 program=$2 what=$3
  shift 3
  echo "== $program under $what"
  # One remembered plug-in catalogue for the programs, as ctest gives them; set for them only, as
  # ccache keeps its cache under the same variable and the builds would start cold every time.
  XDG_CACHE_HOME=$root/build/test-cache \
    "$(find "$folder" -name "$program" -type f -executable | head -n 1)" --gtest_brief=1 "$@"
}

build "$address_build" address "${address_programs[@]}"
# Reports end in abort() so the test main shows the failing test's held log with the report.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/cmake/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
# The late plug-in test runs the system's x42 convolver, whose FFT library keeps its plans for the
# life of the process and is closed with the plug-in: what it held then reads as lost. It runs in
# the main run only.
for program in "${address_programs[@]}"; do
  run "$address_build" "$program" "AddressSanitizer and UndefinedBehaviorSanitizer" \
    --gtest_filter=-NRUIRealWindow.*:OperationsTest.ALatePluginsOutputLandsWhereItsInputCameFrom
done

build "$thread_build" thread "${thread_programs[@]}"
export TSAN_OPTIONS="suppressions=$root/cmake/tsan.supp:halt_on_error=1:abort_on_error=1"
for program in "${thread_programs[@]}"; do
  run "$thread_build" "$program" ThreadSanitizer --gtest_filter=-*OnServer.*:*RealWindow.*
done

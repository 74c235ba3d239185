#!/usr/bin/env bash
# Configures and builds Morva into build/ (or $MORVA_BUILD_DIR) with $MORVA_JOBS jobs (default: every
# core): every target, or only $MORVA_BUILD_TARGET and what it needs. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVA_BUILD_DIR:-$root/build}

# A base directory lets a fresh clone in another folder hit the same compiler cache.
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=${MORVA_BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
cmake --build "$build" --parallel "${MORVA_JOBS:-$(nproc)}" ${MORVA_BUILD_TARGET:+--target "$MORVA_BUILD_TARGET"}

#!/usr/bin/env bash
# Plants edges that docs/architecture.md does not allow in a tiny tree with a table of its own, and
# expects both guards to refuse them: the include check (scripts/check-include-edges.sh) and the
# link check that configure runs (morva_library in cmake/MorvaTargets.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/docs" "$tree/low" "$tree/side" "$tree/high/tests"
cat >"$tree/docs/architecture.md" <<'TABLE'
| target | folder | may link |
|---|---|---|
| `lib_low` | `low` | threads |
| `lib_side` | `side` | threads |
| `lib_high` | `high` | `lib_low` |
TABLE
echo 'int low();' >"$tree/low/Low.h"
echo 'int side();' >"$tree/side/Side.h"
echo 'int low() { return 1; }' >"$tree/low/Low.cpp"
echo 'int side() { return 2; }' >"$tree/side/Side.cpp"
printf '#include "low/Low.h"\nint high() { return low(); }\n' >"$tree/high/High.cpp"
# A test program links more than its library: its includes are not the library's edges.
printf '#include "side/Side.h"\n' >"$tree/high/tests/HighTests.cpp"
cat >"$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(edges LANGUAGES CXX)
include($root/cmake/MorvaTargets.cmake)
morva_library(lib_low SOURCES low/Low.cpp)
morva_library(lib_side SOURCES side/Side.cpp)
morva_library(lib_high SOURCES high/High.cpp LINK lib_low \${HIGH_EXTRA_LINK})
CMAKE

fail() { echo "FAILED: $*"; exit 1; }
configure() { cmake -S "$tree" -B "$tree/build-$1" -DMORVA_SANITIZE= -DHIGH_EXTRA_LINK="$2" >"$tree/configure-$1.log" 2>&1; }

"$root/scripts/check-include-edges.sh" "$tree" >/dev/null || fail "the include check refuses allowed includes"
configure allowed "" || fail "configure refuses allowed links: $(cat "$tree/configure-allowed.log")"

printf '#include "side/Side.h"\n' >>"$tree/high/High.cpp"
if out=$("$root/scripts/check-include-edges.sh" "$tree"); then fail "the include check let a planted include through"; fi
grep -q 'high/High.cpp:3: lib_high includes side/Side.h of lib_side' <<<"$out" || fail "the include check said: $out"

if configure planted lib_side; then fail "configure let a link through that the table does not allow"; fi
grep -q "lib_high may not link lib_side" "$tree/configure-planted.log" || fail "configure said: $(cat "$tree/configure-planted.log")"
echo "edge checks refuse planted edges"

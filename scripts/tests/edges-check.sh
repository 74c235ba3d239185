#!/usr/bin/env bash
# Plants edges that docs/architecture.md does not allow in a tiny tree with a table of its own, and
# expects both guards to refuse them: the include check (scripts/check-include-edges.sh) and the
# link check that configure runs (morva_library and morva_bench in cmake/MorvaTargets.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/docs" "$tree/low" "$tree/side" "$tree/high/tests" "$tree/bench"
cat >"$tree/docs/architecture.md" <<'TABLE'
| target | folder | may link |
|---|---|---|
| `lib_low` | `low` | threads |
| `lib_side` | `side` | threads |
| `lib_high` | `high` | `lib_low` |
| `bench` | `bench` | `lib_low` |
TABLE
echo 'int low();' >"$tree/low/Low.h"
echo 'int side();' >"$tree/side/Side.h"
echo 'int bench();' >"$tree/bench/Bench.h"
printf '#include "Low.h"\n#include <vector>\nint low() { return 1; }\n' >"$tree/low/Low.cpp"
echo 'int side() { return 2; }' >"$tree/side/Side.cpp"
# Every way of naming an allowed header: from the root, beside the file, relative, in angle brackets.
printf '%s\n' '#include "low/Low.h"' '#include "../low/Low.h"' '#include <low/Low.h>' \
  'int high() { return low(); }' >"$tree/high/High.cpp"
printf '#include "low/Low.h"\n#include "Bench.h"\nint main() { return low(); }\n' >"$tree/bench/Bench.cpp"
# A test program links more than its library: its includes are not the library's edges.
printf '#include "side/Side.h"\n#include "../../side/Side.h"\n' >"$tree/high/tests/HighTests.cpp"
cat >"$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(edges LANGUAGES CXX)
include($root/cmake/MorvaTargets.cmake)
find_package(benchmark REQUIRED)
morva_library(lib_low SOURCES low/Low.cpp)
morva_library(lib_side SOURCES side/Side.cpp)
morva_library(lib_high SOURCES high/High.cpp LINK lib_low \${HIGH_EXTRA_LINK})
morva_bench(bench_program PROGRAM SOURCES bench/Bench.cpp LINK lib_low \${BENCH_EXTRA_LINK})
CMAKE

fail() { echo "FAILED: $*"; exit 1; }
check() { "$root/scripts/check-include-edges.sh" "$tree"; }
configure() {
  cmake -S "$tree" -B "$tree/build-$1" -DMORVA_SANITIZE= -DHIGH_EXTRA_LINK="$2" -DBENCH_EXTRA_LINK="$3" \
    >"$tree/configure-$1.log" 2>&1
}

check >/dev/null || fail "the include check refuses allowed includes: $(check)"
configure allowed "" "" || fail "configure refuses allowed links: $(cat "$tree/configure-allowed.log")"

# Each planted include on its own: the file it goes into, the line, what the check must say.
while IFS='|' read -r file include said; do
  cp "$tree/$file" "$tree/saved"
  echo "$include" >>"$tree/$file"
  if out=$(check); then fail "the include check let $include in $file through"; fi
  grep -qF "$said" <<<"$out" || fail "for $include in $file the include check said: $out"
  mv "$tree/saved" "$tree/$file"
done <<'PLANTED'
high/High.cpp|#include "side/Side.h"|high/High.cpp:5: lib_high includes side/Side.h of lib_side
high/High.cpp|#include "../side/Side.h"|high/High.cpp:5: lib_high includes side/Side.h of lib_side, which its row does not allow (written "../side/Side.h")
high/High.cpp|  #  include <side/Side.h>|high/High.cpp:5: lib_high includes side/Side.h of lib_side, which its row does not allow (written <side/Side.h>)
bench/Bench.cpp|#include "side/Side.h"|bench/Bench.cpp:4: bench includes side/Side.h of lib_side
low/Low.cpp|#include "../bench/Bench.h"|low/Low.cpp:4: lib_low includes bench/Bench.h of bench
PLANTED

if configure planted lib_side ""; then fail "configure let a link through that the table does not allow"; fi
grep -q "lib_high may not link lib_side" "$tree/configure-planted.log" || fail "configure said: $(cat "$tree/configure-planted.log")"
if configure bench "" lib_side; then fail "configure let a benchmark's link through that the table does not allow"; fi
grep -q "bench may not link lib_side" "$tree/configure-bench.log" || fail "configure said: $(cat "$tree/configure-bench.log")"
echo "edge checks refuse planted edges"

#!/usr/bin/env bash
# Plants edges that docs/architecture.md does not allow in a tiny tree with a table of its own, and
# expects the guards to refuse them: the include check (scripts/check-include-edges.sh), the link
# check that configure runs over the whole link graph (cmake/MorvaTargets.cmake) and the check of
# the built objects' symbols (scripts/check-symbol-edges.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/docs" "$tree/low" "$tree/side" "$tree/high/tests" "$tree/bench" "$tree/engine" "$tree/app"
cat >"$tree/docs/architecture.md" <<'TABLE'
| target | folder | may link |
|---|---|---|
| `lib_low` | `low` | threads |
| `lib_side` | `side` | threads |
| `lib_high` | `high` | `lib_low` |
| `vesk_engine` | `engine` | `lib_low` |
| `bench` | `bench` | `lib_high` |
| `app` | `app` | `lib_high` |
TABLE
echo 'int low();' >"$tree/low/Low.h"
echo 'int side();' >"$tree/side/Side.h"
echo 'int bench();' >"$tree/bench/Bench.h"
printf '#include "Low.h"\n#include <vector>\nint low() { return 1; }\n' >"$tree/low/Low.cpp"
echo 'int side() { return 2; }' >"$tree/side/Side.cpp"
echo 'int engine() { return 3; }' >"$tree/engine/Engine.cpp"
# Every way of naming an allowed header: from the root, beside the file, relative, in angle brackets.
printf '%s\n' '#include "low/Low.h"' '#include "../low/Low.h"' '#include <low/Low.h>' \
  'int high() { return low(); }' >"$tree/high/High.cpp"
# Library code may include a helper of its own tests/ folder and a file of any name; both are its code.
printf '%s\n' '#include "tests/Helper.h"' '#include "Parts.txt"' >"$tree/high/Inner.h"
echo '#include "low/Low.h"' >"$tree/high/tests/Helper.h"
echo '#include "low/Low.h"' >"$tree/high/Parts.txt"
# The programs reach lib_low only through lib_high, which their rows allow.
printf '#include "Bench.h"\nint high();\nint main() { return high(); }\n' >"$tree/bench/Bench.cpp"
printf 'int high();\nint main() { return high(); }\n' >"$tree/app/App.cpp"
# A test program links more than its library: its includes are not the library's edges.
printf '#include "side/Side.h"\n#include "../../side/Side.h"\n' >"$tree/high/tests/HighTests.cpp"
# Each library in a folder of its own, as in the project: a target's row is its name's, else its
# folder's. PLANT is a line added to the end of one folder's CMakeLists.txt ("folder|line").
cat >"$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(edges LANGUAGES CXX)
include($root/cmake/MorvaTargets.cmake)
find_package(benchmark REQUIRED)
# The real Qt, for the symbol check only: its calls are told from Qt's own libraries.
if(WITH_QT)
    find_package(Qt6 REQUIRED COMPONENTS Core)
endif()
# Stands for Qt's own target, which the engine may never reach.
add_library(Qt6::Widgets INTERFACE IMPORTED)
foreach(folder low side high engine bench app)
    add_subdirectory(\${folder})
endforeach()
CMAKE
echo 'morva_library(lib_low SOURCES Low.cpp)' >"$tree/low/CMakeLists.txt"
echo 'morva_library(lib_side SOURCES Side.cpp)' >"$tree/side/CMakeLists.txt"
# A program that links lib_high takes in no object of it that nothing calls: Spare.cpp.
echo 'int spare() { return 4; }' >"$tree/high/Spare.cpp"
echo 'morva_library(lib_high SOURCES High.cpp Spare.cpp LINK lib_low ${HIGH_EXTRA_LINK})' >"$tree/high/CMakeLists.txt"
# Qt's headers without a link to Qt: what the engine then calls only its objects can tell.
cat >"$tree/engine/CMakeLists.txt" <<'ENGINE'
morva_library(vesk_engine SOURCES Engine.cpp LINK lib_low)
if(TARGET Qt6::Core)
    target_include_directories(vesk_engine PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
    set_target_properties(vesk_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
ENGINE
echo 'morva_bench(bench_program PROGRAM SOURCES Bench.cpp LINK lib_high ${BENCH_EXTRA_LINK})' >"$tree/bench/CMakeLists.txt"
echo 'morva_executable(app SOURCES App.cpp LINK lib_high)' >"$tree/app/CMakeLists.txt"

fail() { echo "FAILED: $*"; exit 1; }
check() { "$root/scripts/check-include-edges.sh" "$tree"; }
configure() {
  local name=$1 extra=${4:-}
  if [ -n "$extra" ]; then cp "$tree/${extra%%|*}/CMakeLists.txt" "$tree/saved.cmake"; echo "${extra#*|}" >>"$tree/${extra%%|*}/CMakeLists.txt"; fi
  local rc=0
  cmake -S "$tree" -B "$tree/build-$name" -DMORVA_SANITIZE= -DHIGH_EXTRA_LINK="$2" -DBENCH_EXTRA_LINK="$3" \
    >"$tree/configure-$name.log" 2>&1 || rc=$?
  if [ -n "$extra" ]; then mv "$tree/saved.cmake" "$tree/${extra%%|*}/CMakeLists.txt"; fi
  return $rc
}

check >/dev/null || fail "the include check refuses allowed includes: $(check)"
configure allowed "" "" || fail "configure refuses allowed links: $(cat "$tree/configure-allowed.log")"

# Each planted include on its own: the file it goes into, the line, what the check must say.
# A file that does not exist yet is made for the case and removed after it.
while IFS='|' read -r file include said; do
  if [ -e "$tree/$file" ]; then cp "$tree/$file" "$tree/saved"; else rm -f "$tree/saved"; fi
  echo "$include" >>"$tree/$file"
  if out=$(check); then fail "the include check let $include in $file through"; fi
  grep -qF "$said" <<<"$out" || fail "for $include in $file the include check said: $out"
  if [ -e "$tree/saved" ]; then mv "$tree/saved" "$tree/$file"; else rm "$tree/$file"; fi
done <<'PLANTED'
high/High.cpp|#include "side/Side.h"|high/High.cpp:5: lib_high includes side/Side.h of lib_side
high/High.cpp|#include "../side/Side.h"|high/High.cpp:5: lib_high includes side/Side.h of lib_side, which its row does not allow (written "../side/Side.h")
high/High.cpp|  #  include <side/Side.h>|high/High.cpp:5: lib_high includes side/Side.h of lib_side, which its row does not allow (written <side/Side.h>)
bench/Bench.cpp|#include "side/Side.h"|bench/Bench.cpp:4: bench includes side/Side.h of lib_side
low/Low.cpp|#include "../bench/Bench.h"|low/Low.cpp:4: lib_low includes bench/Bench.h of bench
high/Inline.inl|#include "side/Side.h"|high/Inline.inl:1: lib_high includes side/Side.h of lib_side
high/Template.ipp|#include <side/Side.h>|high/Template.ipp:1: lib_high includes side/Side.h of lib_side
high/Header.hpp|#include "../side/Side.h"|high/Header.hpp:1: lib_high includes side/Side.h of lib_side
high/tests/Helper.h|#include "side/Side.h"|high/tests/Helper.h:2: lib_high includes side/Side.h of lib_side
high/Parts.txt|#include "side/Side.h"|high/Parts.txt:2: lib_high includes side/Side.h of lib_side
PLANTED

# Each planted link on its own: its name, the LINK of lib_high and of the benchmark, a raw line, and
# what configure must say.
while IFS='|' read -r name high bench folder line said; do
  if configure "$name" "$high" "$bench" "${folder:+$folder|$line}"; then
    fail "configure let the link $name through that the table does not allow"
  fi
  grep -qF "$said" "$tree/configure-$name.log" || fail "for $name configure said: $(cat "$tree/configure-$name.log")"
done <<'PLANTED'
library|lib_side||||lib_high may not link lib_side
bench||lib_side|||bench may not link lib_side
raw|||high|target_link_libraries(lib_high PUBLIC lib_side)|lib_high may not link lib_side
raw-private|||side|target_link_libraries(lib_side PRIVATE lib_high)|lib_side may not link lib_high
raw-bench|||bench|target_link_libraries(bench_program PRIVATE lib_side)|bench may not link lib_side
raw-elsewhere|||side|target_link_libraries(lib_low INTERFACE lib_side)|lib_low may not link lib_side
qt|||engine|target_link_libraries(vesk_engine PRIVATE Qt6::Widgets)|vesk_engine links Qt6::Widgets: it never links Qt
qt-below|||low|target_link_libraries(lib_low PUBLIC Qt6::Widgets)|vesk_engine links Qt6::Widgets through lib_low
qt-in-one-configuration|||engine|target_link_libraries(vesk_engine PRIVATE $<$<CONFIG:RelWithDebInfo>:Qt6::Widgets>)|vesk_engine links Qt6::Widgets: it never links Qt
build-interface|||high|target_link_libraries(lib_high PUBLIC $<BUILD_INTERFACE:lib_side>)|lib_high may not link lib_side
alias|side_alias||side|add_library(side_alias ALIAS lib_side)|lib_high may not link lib_side
PLANTED
# A call no include, link or build refuses: the symbol check finds it in the built objects.
symbols() {
  cmake --build "$tree/build-symbols" >"$tree/build-symbols.log" 2>&1 || fail "the tree does not build: $(cat "$tree/build-symbols.log")"
  "$root/scripts/check-symbol-edges.sh" "$tree/build-symbols/objects-by-row.txt" "$tree" c++ \
    "$tree/build-symbols/qt-libraries.txt" '^vesk_'
}
cmake -S "$tree" -B "$tree/build-symbols" -DMORVA_SANITIZE= -DMORVA_BUILD_TESTS=ON -DWITH_QT=ON \
  >"$tree/configure-symbols.log" 2>&1 ||
  fail "configure for the symbol check: $(cat "$tree/configure-symbols.log")"
symbols >/dev/null || fail "the symbol check refuses allowed uses: $(symbols)"
# Each planted call on its own: the file it goes into, its lines, what the symbol check must say.
while IFS='|' read -r file lines said; do
  cp "$tree/$file" "$tree/saved"
  printf '%b\n' "$lines" >>"$tree/$file"
  if out=$(symbols); then fail "the symbol check let $lines in $file through"; fi
  grep -qF "$said" <<<"$out" || fail "for $lines in $file the symbol check said: $out"
  mv "$tree/saved" "$tree/$file"
done <<'PLANTED'
high/Spare.cpp|int side();\nint highSide() { return side(); }|Spare.cpp.o: lib_high uses side() of lib_side, which its row does not allow
bench/Bench.cpp|int low();\nint benchLow() { return low(); }|Bench.cpp.o: bench uses low() of lib_low, which its row does not allow
app/App.cpp|int low();\nint appLow() { return low(); }|App.cpp.o: app uses low() of lib_low, which its row does not allow
engine/Engine.cpp|#include <QString>\nint engineQt() { return int(QString::fromUtf8("engine").size()); }|Engine.cpp.o: vesk_engine uses QString::fromUtf8(QByteArrayView) of Qt, which it never uses
PLANTED
echo "edge checks refuse planted edges"

#!/usr/bin/env bash
# Fails when a library's built objects use a symbol that only another of our libraries defines,
# and its row in docs/architecture.md does not allow that library. The link and include checks see
# what the build files and sources name; this one sees what the compiler made of them, such as a
# destructor inlined from a header that calls into a library its includer never names.
# A program's definitions serve nobody else, and a symbol the C or C++ runtime defines is the
# system's even where one of ours replaces it (the tests' counting malloc). The rows that never
# reach Qt use nothing that a Qt library defines, however their objects were compiled.
# Usage: check-symbol-edges.sh <objects by row> [root] [C++ compiler] [Qt libraries] [Qt-free rows]:
# the first is the list configure writes into the build folder (objects-by-row.txt: a row,
# "library" or "program" and an object, tab-separated, per line); the compiler finds the runtime
# libraries; the Qt libraries are a file of their paths, one a line (qt-libraries.txt), and the
# Qt-free rows an extended regular expression over row names.
set -euo pipefail
list=$1
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
compiler=${3:-c++}
qt_list=${4:-/dev/null}
qt_free_rows=${5:-^$}

missing=$(cut -f3 "$list" | while read -r object; do [ -e "$object" ] || echo "$object"; done)
if [ -n "$missing" ]; then
  printf 'Not built yet (build first):\n%s\n' "$missing"
  exit 1
fi

# nm's portable form, one line a symbol: "<object>: <name> <type> ...". An object's own local
# symbols (lower-case types but weak and unique ones) resolve nothing elsewhere.
symbols() {
  cut -f3 "$list" | xargs -d '\n' nm -A -P "$@"
}
{
  echo "#runtime"
  for library in libstdc++.so.6 libc.so.6 libm.so.6 libgcc_s.so.1; do
    nm -D -P --defined-only "$("$compiler" -print-file-name=$library)"
  done
  # Only Qt's own strong definitions: a weak one is an inline or template copy anybody may hold.
  echo "#qt"
  while read -r library; do
    [ -n "$library" ] && nm -D -P --defined-only "$library"
  done <"$qt_list"
  echo "#objects"; cat "$list"
  echo "#defined"; symbols --defined-only
  echo "#undefined"; symbols --undefined-only
} | awk -v table="$root/docs/architecture.md" -v qtFree="$qt_free_rows" '
  BEGIN {
    FS = "\t"
    while ((getline row < table) > 0) {
      if (row !~ /^\| `[a-z0-9_]+` \| `[^`]+` \|/) continue
      split(row, cells, "|")
      target = cells[2]; gsub(/[ `]/, "", target)
      allowed = cells[4]
      while (match(allowed, /`[a-z0-9_]+`/)) {
        may[target, substr(allowed, RSTART + 1, RLENGTH - 2)] = 1
        allowed = substr(allowed, RSTART + RLENGTH)
      }
    }
  }
  /^#/ { part = $0; FS = part == "#objects" ? "\t" : " "; next }
  part == "#runtime" { name = $1; sub(/@.*/, "", name); runtime[name] = 1; next }
  part == "#qt" { name = $1; sub(/@.*/, "", name); if ($2 ~ /^[ABDGRST]$/) qt[name] = 1; next }
  part == "#objects" { rowOf[$3] = $1; kindOf[$3] = $2; next }
  {
    # "<object>: <name> <type> [value size]"; the name has no spaces.
    colon = index($0, ": ")
    object = substr($0, 1, colon - 1)
    split(substr($0, colon + 2), fields, " ")
    name = fields[1]; type = fields[2]
    row = rowOf[object]
    if (row == "") next
    if (part == "#defined") {
      if (type !~ /^[A-TV-Zuvw]$/ || kindOf[object] != "library" || name in runtime) next
      if (!((name, row) in definedIn)) { definedIn[name, row] = 1; definers[name] = definers[name] " " row }
      next
    }
    uses[++count] = object "\t" row "\t" name
  }
  END {
    for (i = 1; i <= count; i++) {
      split(uses[i], use, "\t")
      object = use[1]; row = use[2]; name = use[3]
      if (row ~ qtFree && name in qt && !(name in runtime)) {
        if (!((row, name) in told)) printf "%s: %s uses %s of Qt, which it never uses\n", object, row, name
        told[row, name] = 1
        failed = 1
        continue
      }
      if ((name, row) in definedIn || !(name in definers)) continue
      n = split(definers[name], rows, " ")
      allowedHere = 0
      for (r = 1; r <= n; r++) if (may[row, rows[r]]) allowedHere = 1
      if (allowedHere || ((row, name) in told)) continue
      told[row, name] = 1
      printf "%s: %s uses %s of%s, which its row does not allow\n", object, row, name, definers[name]
      failed = 1
    }
    exit failed
  }
' | { c++filt 2>/dev/null || cat; }

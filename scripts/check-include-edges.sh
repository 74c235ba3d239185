#!/usr/bin/env bash
# Fails when a library's source includes a header of another of our libraries that its row in
# docs/architecture.md does not allow it to link. Every library shares one include root, so the
# compiler lets any include through; this keeps the code and the table in agreement.
# Test programs (files under a tests/ folder) link more than their library and are not checked.
# Usage: check-include-edges.sh [root] (default: the repository this script is in).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  sources=$(git ls-files '*.cpp' '*.h')
else
  sources=$(find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort)
fi

printf '%s\n' "$sources" | awk '
  # Rows: | `target` | `folder` | may link ... |
  FNR == NR {
    if ($0 !~ /^\| `[a-z0-9_]+` \| `[^`]+` \|/) next
    split($0, cells, "|")
    target = cells[2]; gsub(/[ `]/, "", target)
    folder = cells[3]; gsub(/[ `]/, "", folder)
    folders[target] = folder
    allowed = cells[4]
    while (match(allowed, /`[a-z0-9_]+`/)) {
      may[target, substr(allowed, RSTART + 1, RLENGTH - 2)] = 1
      allowed = substr(allowed, RSTART + RLENGTH)
    }
    next
  }
  function owner(path,    t, best, bestLength) {
    best = ""; bestLength = 0
    for (t in folders) {
      if (index(path, folders[t] "/") == 1 && length(folders[t]) > bestLength) {
        best = t; bestLength = length(folders[t])
      }
    }
    return best
  }
  {
    file = $0
    from = owner(file)
    if (from == "" || substr(file, length(folders[from]) + 2) ~ /(^|\/)tests\//) next
    line = 0
    while ((getline text < file) > 0) {
      line++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      header = text
      sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
      to = owner(header)
      if (to == "" || to == from || may[from, to]) continue
      printf "%s:%d: %s includes %s of %s, which its row does not allow\n", file, line, from, header, to
      failed = 1
    }
    close(file)
  }
  END { exit failed }
' docs/architecture.md -

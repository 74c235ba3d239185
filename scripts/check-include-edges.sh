#!/usr/bin/env bash
# Fails when a library's source includes a header of another of our libraries that its row in
# docs/architecture.md does not allow it to link. Every library shares one include root, so the
# compiler lets any include through; this keeps the code and the table in agreement.
# An include is resolved as the compiler finds it: a quoted one beside the including file first,
# then from the root; an angle-bracket one from the root, where only our own files count (the rest
# are the system's). So "../waveform/ZBWaveView.h" and <morva/shell/AppDelegate.h> are edges too.
# Test programs (files under a tests/ folder) link more than their library and are not checked.
# Usage: check-include-edges.sh [root] (default: the repository this script is in).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files not yet added count too: a new header is included before it is committed.
  sources=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | sort -u)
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
  { files[++count] = $0; present[$0] = 1; next }

  function owner(path,    t, best, bestLength) {
    best = ""; bestLength = 0
    for (t in folders) {
      if (index(path, folders[t] "/") == 1 && length(folders[t]) > bestLength) {
        best = t; bestLength = length(folders[t])
      }
    }
    return best
  }
  # The path with its "." and ".." parts worked out; "" when it leaves the root.
  function normal(path,    parts, n, i, kept, k, out) {
    n = split(path, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
      kept[++k] = parts[i]
    }
    out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
    return out
  }
  function directory(path) {
    return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : ""
  }
  # The file of ours an include line names, or "" for none.
  function resolve(file, text,    name, beside) {
    if (text ~ /^[ \t]*#[ \t]*include[ \t]*"/) {
      name = text; sub(/^[^"]*"/, "", name); sub(/".*$/, "", name)
      beside = normal(directory(file) "/" name)
      if (beside != "" && beside in present) return beside
      return normal(name)
    }
    if (text ~ /^[ \t]*#[ \t]*include[ \t]*</) {
      name = text; sub(/^[^<]*</, "", name); sub(/>.*$/, "", name)
      name = normal(name)
      return name in present ? name : ""
    }
    return ""
  }
  END {
    for (f = 1; f <= count; f++) {
      file = files[f]
      from = owner(file)
      if (from == "" || substr(file, length(folders[from]) + 2) ~ /(^|\/)tests\//) continue
      line = 0
      while ((getline text < file) > 0) {
        line++
        if (text !~ /^[ \t]*#[ \t]*include/) continue
        header = resolve(file, text)
        if (header == "") continue
        to = owner(header)
        if (to == "" || to == from || may[from, to]) continue
        written = text; sub(/^[^"<]*/, "", written); sub(/[ \t]*(\/[\/*].*)?$/, "", written)
        printf "%s:%d: %s includes %s of %s, which its row does not allow", file, line, from, header, to
        if (written != "\"" header "\"") printf " (written %s)", written
        printf "\n"
        failed = 1
      }
      close(file)
    }
    exit failed
  }
' docs/architecture.md -

#!/usr/bin/env bash
# Fails when a library's source includes a header of another of our libraries that its row in
# docs/architecture.md does not allow it to link. Every library shares one include root, so the
# compiler lets any include through; this keeps the code and the table in agreement.
# An include is resolved as the compiler finds it: a quoted one beside the including file first,
# then from the root; an angle-bracket one from the root, where only our own files count (the rest
# are the system's). So "../waveform/ZBWaveView.h" and <morva/shell/AppDelegate.h> are edges too.
# Every C and C++ source and header is read (.inl, .ipp, .hpp and the like included), and so is
# every file of ours that a read file includes, whatever its name. Test programs (files under a
# tests/ folder) link more than their library and are not read, except a file there that other
# code includes: it is built into that code, so its includes are held to the includer's row.
# Usage: check-include-edges.sh [root] (default: the repository this script is in).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files not yet added count too: a new header is included before it is committed.
  files=$(git ls-files --cached --others --exclude-standard | sort -u)
else
  files=$(find . -type f | sed 's|^\./||' | sort)
fi

printf '%s\n' "$files" | awk '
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
  { present[$0] = 1; if ($0 ~ /\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|inl|ipp|tpp|tcc|ixx|def|inc)$/) candidates[++candidateCount] = $0; next }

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
  function underTests(file, from) {
    return substr(file, length(folders[from]) + 2) ~ /(^|\/)tests\//
  }
  # A file to read, with the row its includes are held to.
  function queue(file, row) {
    if (!((file, row) in queued)) { queued[file, row] = 1; files[++count] = file; rows[count] = row }
  }
  END {
    for (c = 1; c <= candidateCount; c++) {
      from = owner(candidates[c])
      if (from != "" && !underTests(candidates[c], from)) queue(candidates[c], from)
    }
    for (f = 1; f <= count; f++) {
      file = files[f]
      from = rows[f]
      line = 0
      while ((getline text < file) > 0) {
        line++
        if (text !~ /^[ \t]*#[ \t]*include/) continue
        header = resolve(file, text)
        if (header == "") continue
        to = owner(header)
        if (to == "") continue
        if (header in present) queue(header, underTests(header, to) ? from : to)
        if (to == from || may[from, to]) continue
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

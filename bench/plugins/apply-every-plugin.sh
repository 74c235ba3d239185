#!/usr/bin/env bash
# Applies every installed LV2 effect to a short stereo and a short mono document, each in its own
# process (see ApplyPlugin.cpp), and prints a table of outcomes with a count of each at the end.
# A run that dies by a signal or outlasts the time limit is listed as such.
# Usage: bench/plugins/apply-every-plugin.sh [build folder, default build] [seconds per run, default 60]
set -uo pipefail

build=${1:-build}
limit=${2:-60}
program="$build/bench/plugins/morva_apply_plugin"
[ -x "$program" ] || { echo "no $program: build the target morva_apply_plugin first" >&2; exit 2; }

# One run's outcome: the program's own line, or how the process ended.
outcome() {
    local line status
    line=$(timeout --kill-after=5 "$limit" "$program" "$1" "$2" 2>/dev/null)
    status=$?
    # Some plug-ins print to standard output too; the program's own line comes last.
    line=$(printf '%s\n' "$line" | tail -n 1)
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        echo "timed out after ${limit} s"
    elif [ $status -gt 128 ]; then
        echo "crashed ($(kill -l $((status - 128))))"
    elif [ $status -ne 0 ] || [ -z "$line" ]; then
        echo "exited with status $status"
    else
        echo "$line"
    fi
}

declare -A counts
printf '| plug-in | stereo | mono |\n|---|---|---|\n'
while IFS= read -r uri; do
    stereo=$(outcome "$uri" stereo)
    mono=$(outcome "$uri" mono)
    printf '| %s | %s | %s |\n' "$uri" "$stereo" "$mono"
    for result in "$stereo" "$mono"; do
        kind=${result%%:*}
        counts[$kind]=$((${counts[$kind]:-0} + 1))
    done
done < <("$program" --list 2>/dev/null)

echo
for kind in "${!counts[@]}"; do
    printf '%s: %d\n' "$kind" "${counts[$kind]}"
done | sort

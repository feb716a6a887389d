#!/usr/bin/env bash
# Whole-program cost of a conversion against copying the same file.
#
#   bench/compare.sh [build-dir] [runs] [shape...]
#
# For the largest generated object of each shape (default: every shape), runs
# the real Quadwise executable and `cp` on the same input, alternately, `runs`
# times (default 200), each into a file that does not exist yet, and prints
# the medians of both wall-clock times and of the per-run ratios
# conversion time / copy time. Stage messages go to /dev/null, as when a whole
# library is converted by a script. Peak memory is the maximum resident set
# size from /usr/bin/time -f %M (median of 9 runs), beside the peak of
# converting an object without points, edges or faces; the last column is the
# difference over the input file size.
set -euo pipefail

build=${1:-build-bench}
runs=${2:-200}
shift $(($# > 2 ? 2 : $#))
shapes=("$@")
if [ ${#shapes[@]} -eq 0 ]; then
    shapes=(sphere torus separate grid fans sphere-scrambled torus-scrambled grid-scrambled)
fi

quadwise=$build/Quadwise
generator=$build/bench/MakeBenchInput
for tool in "$quadwise" "$generator" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "compare.sh: $tool not found; build the Quadwise and MakeBenchInput targets" >&2
        exit 2
    fi
done
if [ -z "${EPOCHREALTIME:-}" ]; then
    echo "compare.sh: needs bash 5 (EPOCHREALTIME)" >&2
    exit 2
fi

scratch=$(mktemp -d /tmp/quadwise-compare-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# now and median.
source "$(dirname "$0")/timing.sh"

# Peak resident set size in KiB of converting $1, median of 9 runs.
peak() {
    for _ in 1 2 3 4 5 6 7 8 9; do
        /usr/bin/time -f %M -o "$scratch/peak" "$quadwise" "$1" "$scratch/peak.lwo" >/dev/null 2>&1
        cat "$scratch/peak"
    done | median
}

"$generator" empty 0 "$scratch/empty.iob" >/dev/null
emptyPeak=$(peak "$scratch/empty.iob")

echo "runs: $runs per shape; $(nproc) cores; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %6s %9s %11s %9s %7s %10s %10s %9s\n' shape faces "input B" "convert us" "cp us" ratio "peak KiB" "empty KiB" "peak/input"
for shape in "${shapes[@]}"; do
    input=$scratch/$shape.iob
    faces=$("$generator" "$shape" 3 "$input" | awk '{ print $3 }')
    bytes=$(stat -c %s "$input")
    : >"$scratch/times"
    for ((i = 0; i < runs; ++i)); do
        # Both write a new file: replacing one by truncation would add the
        # file system's flush of the old blocks on close.
        rm -f "$scratch/out.lwo" "$scratch/copy.iob"
        start=$(now)
        "$quadwise" "$input" "$scratch/out.lwo" >/dev/null 2>&1
        middle=$(now)
        cp "$input" "$scratch/copy.iob"
        end=$(now)
        echo "$((middle - start)) $((end - middle))" >>"$scratch/times"
    done
    convert=$(awk '{ print $1 }' "$scratch/times" | median)
    copy=$(awk '{ print $2 }' "$scratch/times" | median)
    ratio=$(awk '{ print $1 / $2 }' "$scratch/times" | median)
    shapePeak=$(peak "$input")
    printf '%-16s %6s %9s %11.0f %9.0f %7.2f %10s %10s %9.2f\n' "$shape" "$faces" "$bytes" "$convert" "$copy" \
        "$ratio" "$shapePeak" "$emptyPeak" "$(awk -v p="$shapePeak" -v e="$emptyPeak" -v b="$bytes" 'BEGIN { print (p - e) * 1024 / b }')"
done

#!/usr/bin/env bash
# Two Quadwise executables on the same input, in alternation: the fair way to
# tell whether a change pays on a machine whose speed drifts from minute to
# minute.
#
#   bench/ab.sh QUADWISE_A QUADWISE_B INPUT [runs]
#
# Runs A and B alternately `runs` times (default 101), each into a new file,
# stage messages to /dev/null, and prints both medians of the wall-clock time
# in microseconds and the median of the per-pair ratios B / A.
set -euo pipefail
if [[ $# -lt 3 ]]; then
    echo "usage: $0 QUADWISE_A QUADWISE_B INPUT [runs]" >&2
    exit 2
fi
a=$1 b=$2 input=$3 runs=${4:-101}
scratch=$(mktemp -d /tmp/quadwise-ab-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# now and median.
source "$(dirname "$0")/timing.sh"
# Microseconds for one conversion by $1.
timed() {
    rm -f "$scratch/out.lwo"
    local start end
    start=$(now)
    "$1" "$input" "$scratch/out.lwo" >/dev/null 2>&1 || true
    end=$(now)
    echo $((end - start))
}

for ((i = 0; i < runs; ++i)); do
    ta=$(timed "$a")
    tb=$(timed "$b")
    echo "$ta $tb"
done >"$scratch/times"
medianA=$(awk '{ print $1 }' "$scratch/times" | median)
medianB=$(awk '{ print $2 }' "$scratch/times" | median)
ratio=$(awk '{ printf "%.4f\n", $2 / $1 }' "$scratch/times" | median)
printf 'A %s µs  B %s µs  B/A %s  (%d pairs, %s)\n' "$medianA" "$medianB" "$ratio" "$runs" \
    "$(basename "$input")"

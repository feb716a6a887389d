#!/usr/bin/env bash
# How quadwise-batch scales with workers: 1,000 copies of examples/cube.iob in
# ten folders, converted with -j 1 and -j 2 (the report on, as by
# default), each run repeated; prints every wall time and the median ratio.
#
#   bench/batch-scaling.sh BUILD_DIR [REPEATS]
#
# Run it on a quiet machine: the figures are wall times.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [REPEATS]}
repeats=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
batch=$build/quadwise-batch
if [[ ! -x $batch ]]; then
    echo "batch-scaling.sh: $batch not found; build the quadwise-batch target" >&2
    exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for folder in $(seq -w 0 9); do
    mkdir -p "$scratch/library/$folder"
    for copy in $(seq -w 0 99); do
        cp "$root/examples/cube.iob" "$scratch/library/$folder/cube$copy.iob"
    done
done

seconds() {
    local start end
    rm -rf "$scratch/out"
    start=$(date +%s.%N)
    "$batch" -q -j "$1" "$scratch/library" -o "$scratch/out" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

# now and median.
source "$(dirname "$0")/timing.sh"

one=()
two=()
for ((i = 0; i < repeats; ++i)); do
    one+=("$(seconds 1)")
    two+=("$(seconds 2)")
done
m1=$(printf '%s\n' "${one[@]}" | median)
m2=$(printf '%s\n' "${two[@]}" | median)
printf 'files: 1000 copies of examples/cube.iob, %d runs each\n' "$repeats"
printf -- '-j 1: %s s (median %.3f s)\n' "${one[*]}" "$m1"
printf -- '-j 2: %s s (median %.3f s)\n' "${two[*]}" "$m2"
printf 'speed-up of -j 2 over -j 1: %.2fx\n' "$(awk -v a="$m1" -v b="$m2" 'BEGIN { print a / b }')"

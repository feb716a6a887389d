#!/usr/bin/env bash
# Converts every sample, fuzz corpus and regression input and every benchmark
# input with one Quadwise binary, without and with a surface prefix, and keeps,
# per input and run, the exit status, both console streams and the LWOB bytes.
# Two snapshots made from two builds are compared with `diff -r`: a change that
# must not alter any output shows none.
#
#   tools/snapshot-outputs.sh QUADWISE MAKEBENCHINPUT OUTDIR
#
# MAKEBENCHINPUT is the bench/MakeBenchInput of any build (configure with
# -DQUADWISE_BENCH=ON); the inputs it writes do not depend on the converter.
set -euo pipefail
if [[ $# != 3 ]]; then
    echo "usage: $0 QUADWISE MAKEBENCHINPUT OUTDIR" >&2
    exit 2
fi
quadwise=$(realpath "$1")
generator=$(realpath "$2")
out=$3
root=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$out"
mkdir -p "$out/inputs"
for file in "$root"/examples/*.iob "$root"/fuzz/corpus/* "$root"/fuzz/regressions/*; do
    kind=$(basename "$(dirname "$file")")
    cp "$file" "$out/inputs/$kind-$(basename "$file")"
done
for shape in sphere torus separate grid fans torus-scrambled sphere-scrambled grid-scrambled; do
    for size in 0 1 2 3; do
        "$generator" "$shape" "$size" "$out/inputs/bench-$shape-$size.iob" >/dev/null 2>&1 || true
    done
done

count=0
for input in "$out"/inputs/*; do
    name=$(basename "$input")
    mkdir -p "$out/results/$name"
    # The same relative names in every snapshot, so that the console texts compare.
    # Once as it is and once with a surface prefix, which changes the SRFS chunk.
    for prefix in "" "Library/"; do
        suffix=${prefix:+-prefixed}
        (
            cd "$out/inputs"
            status=0
            "$quadwise" "$name" "../results/$name/output$suffix.lwo" ${prefix:+"$prefix"} \
                >"../results/$name/stdout$suffix" 2>"../results/$name/stderr$suffix" || status=$?
            echo "$status" >"../results/$name/status$suffix"
        )
    done
    count=$((count + 1))
done
echo "$count inputs converted into $out/results"

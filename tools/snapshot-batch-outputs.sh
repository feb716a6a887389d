#!/usr/bin/env bash
# Converts one library with one quadwise-batch binary in every format and as
# Quadwise does, and keeps, per run, the exit status, standard output and
# error, every output file, the JSON results and the whole report folder
# (the page and the data it draws from). Wall times and rates are the only things left
# out. Two snapshots made from two builds are compared with `diff -r`: a
# change that must not alter what the batch produces shows none.
#
#   tools/snapshot-batch-outputs.sh QUADWISE_BATCH MAKEBENCHINPUT OUTDIR [OPTION...]
#
# Any OPTIONs go to every run but the one as Quadwise (--quads greedy, say).
#
# The library: the samples, the fuzzing corpus and regression inputs, and
# the benchmark shapes of three sizes (MAKEBENCHINPUT is the
# bench/MakeBenchInput of any build configured with -DQUADWISE_BENCH=ON).
set -euo pipefail
if [[ $# -lt 3 ]]; then
    echo "usage: $0 QUADWISE_BATCH MAKEBENCHINPUT OUTDIR [OPTION...]" >&2
    exit 2
fi
batch=$(realpath "$1")
generator=$(realpath "$2")
out=$3
shift 3
extra=("$@")
root=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$out"
library=$out/library
mkdir -p "$library/examples" "$library/corpus" "$library/regressions" "$library/bench"
cp "$root"/examples/*.iob "$library/examples/"
cp "$root"/fuzz/corpus/* "$library/corpus/"
cp "$root"/fuzz/regressions/* "$library/regressions/"
for shape in sphere torus separate grid fans torus-scrambled sphere-scrambled grid-scrambled; do
    for size in 0 1 2; do
        "$generator" "$shape" "$size" "$library/bench/$shape-$size.iob" >/dev/null
    done
done

# The same relative names in every snapshot, so that the console texts compare.
cd "$out"
for run in lwo lwo2 glb obj as-quadwise; do
    if [[ $run == as-quadwise ]]; then
        options=(--as-quadwise)
    else
        options=(--format "$run" "${extra[@]}")
    fi
    status=0
    "$batch" -j 2 "${options[@]}" library -o "$run" --json "$run.json" \
        >"$run.stdout" 2>"$run.stderr" || status=$?
    echo "$status" >"$run.status"
    sed -i -E '/^  (wall time|files per second) /d' "$run.stdout"
    python3 - "$run.json" <<'PYTHON'
import json, sys
path = sys.argv[1]
with open(path) as file:
    results = json.load(file)
del results["summary"]["seconds"]
with open(path, "w") as file:
    json.dump(results, file, indent=2, sort_keys=True)
    file.write("\n")
PYTHON
done
echo "$(find library -type f | wc -l) inputs, 5 runs: $out"

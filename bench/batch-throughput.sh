#!/usr/bin/env bash
# Library throughput: quadwise-batch against a shell loop over Quadwise.
#
#   bench/batch-throughput.sh BUILD_DIR [RUNS] [OTHER_BATCH]
#
# BUILD_DIR holds Quadwise, quadwise-batch and bench/MakeBenchInput (a build
# with -DQUADWISE_BENCH=ON). The script builds a library of a few hundred
# objects of 1 KB to 1 MB from the benchmark shapes (some scrambled) and the
# samples (the car has several objects and colours), then times, in
# alternation, RUNS times each:
#   loop     xargs -P 2 running Quadwise once per file
#   nr2      quadwise-batch -j 2 --no-report   (whole files, LWOB)
#   report2  quadwise-batch -j 2                (the page and its data)
#   nr1      quadwise-batch -j 1 --no-report
# and prints the medians and the medians of the per-run ratios against the
# loop. Then the time per file and the parent's peak resident memory for
# 1,000 and 20,000 copies of the sample cube (--no-report). With OTHER_BATCH,
# the outputs of both batches on the library are compared byte for byte.
#
# Run it on a quiet machine: the figures are wall times. The scratch folder
# is mktemp -d: TMPDIR chooses the file system, whose cost of creating files
# can outweigh the programs' own work (see bench/README.md).
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS] [OTHER_BATCH]}" && pwd)
runs=${2:-11}
other=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
quadwise=$build/Quadwise
batch=$build/quadwise-batch
make=$build/bench/MakeBenchInput
for program in "$quadwise" "$batch" "$make"; do
    if [[ ! -x $program ]]; then
        echo "batch-throughput.sh: $program not found" >&2
        exit 2
    fi
done
source "$root/bench/timing.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
library=$scratch/library
mkdir -p "$library"
count=0
for shape in sphere torus grid fans separate sphere-scrambled torus-scrambled grid-scrambled; do
    for size in 0 1 2; do
        for copy in $(seq 1 $((size == 0 ? 12 : size == 1 ? 6 : 2))); do
            mkdir -p "$library/$shape"
            "$make" "$shape" "$size" "$library/$shape/$size-$copy.iob"
            count=$((count + 1))
        done
    done
done
for copy in $(seq 1 60); do
    mkdir -p "$library/samples"
    for sample in "$root"/examples/*.iob; do
        cp "$sample" "$library/samples/$copy-$(basename "$sample")"
        count=$((count + 1))
    done
done
echo "library: $count files, $(du -sh "$library" | cut -f1)"

run() {
    local what=$1 out=$scratch/out-$1
    rm -rf "$out"
    mkdir -p "$out"
    if [[ $what == loop ]]; then
        # The loop writes beside nothing: give it the folders first.
        (cd "$library" && find . -type d -exec mkdir -p "$out/{}" \;)
    fi
    local start end
    start=$(now)
    case $what in
    loop)
        (cd "$library" && find . -name '*.iob' -print0 |
            xargs -0 -P 2 -I{} "$quadwise" {} "$out/{}.lwo" >/dev/null 2>&1) || true
        ;;
    nr2) "$batch" -q -j 2 --no-report "$library" -o "$out" >/dev/null || true ;;
    report2) "$batch" -q -j 2 "$library" -o "$out" >/dev/null || true ;;
    nr1) "$batch" -q -j 1 --no-report "$library" -o "$out" >/dev/null || true ;;
    esac
    end=$(now)
    echo $((end - start))
}

declare -A times
for ((r = 0; r < runs; ++r)); do
    for what in loop nr2 report2 nr1; do
        times[$what]+="$(run "$what") "
    done
done
loop_median=$(tr ' ' '\n' <<<"${times[loop]}" | grep . | median)
printf "%-10s %10s %12s\n" what "median s" "÷ loop"
for what in loop nr2 report2 nr1; do
    m=$(tr ' ' '\n' <<<"${times[$what]}" | grep . | median)
    # The median of the per-run ratios, run r against the loop of run r.
    ratio=$(paste <(tr ' ' '\n' <<<"${times[$what]}" | grep .) \
                  <(tr ' ' '\n' <<<"${times[loop]}" | grep .) |
            awk '{ print $1 / $2 }' | median)
    printf "%-10s %10.3f %12.3f\n" "$what" "$(awk -v m="$m" 'BEGIN { print m / 1e6 }')" "$ratio"
done
awk -v a="$(tr ' ' '\n' <<<"${times[nr1]}" | grep . | median)" \
    -v b="$(tr ' ' '\n' <<<"${times[nr2]}" | grep . | median)" \
    'BEGIN { printf "-j 2 is %.2f times as fast as -j 1\n", a / b }'

if [[ -n $other ]]; then
    rm -rf "$scratch/other"
    "$other" -q -j 2 --no-report "$library" -o "$scratch/other" >/dev/null || true
    run nr2 >/dev/null
    if diff -r "$scratch/other" "$scratch/out-nr2" >/dev/null; then
        echo "outputs: identical to $other's"
    else
        echo "outputs: DIFFER from $other's"
    fi
fi

# Time per file and the parent's peak memory against the number of files
# (QUADWISE_BENCH_NO_SCALING=1 leaves them out).
if [[ -n ${QUADWISE_BENCH_NO_SCALING:-} ]]; then
    exit 0
fi
peak() {
    # The parent's own high-water mark, read from /proc while it runs.
    "$@" >/dev/null &
    local pid=$! hwm=0 line
    while kill -0 "$pid" 2>/dev/null; do
        line=$(grep VmHWM "/proc/$pid/status" 2>/dev/null | awk '{ print $2 }') || true
        [[ -n $line ]] && hwm=$line
        sleep 0.05
    done
    wait "$pid" || true
    echo "$hwm"
}
for files in 1000 20000; do
    small=$scratch/small-$files
    mkdir -p "$small"
    for ((i = 0; i < files; ++i)); do
        folder=$small/$((i / 500))
        [[ -d $folder ]] || mkdir -p "$folder"
        cp "$root/examples/cube.iob" "$folder/$i.iob"
    done
    rm -rf "$scratch/out-small"
    start=$(now)
    "$batch" -q -j 2 --no-report "$small" -o "$scratch/out-small" >/dev/null
    end=$(now)
    rm -rf "$scratch/out-small"
    kb=$(peak "$batch" -q -j 2 --no-report "$small" -o "$scratch/out-small")
    awk -v t="$((end - start))" -v n="$files" -v kb="$kb" \
        'BEGIN { printf "%6d small files: %.2f s, %.3f ms a file; parent peak %d kB\n", n, t / 1e6, t / 1e3 / n, kb }'
    rm -rf "$small" "$scratch/out-small"
done

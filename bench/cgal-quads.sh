#!/usr/bin/env bash
# Quads of real models: the greedy merge, the best pairing, the most any
# pairing can make and Blender's Tris to Quads, on the OFF meshes that Debian's
# libcgal-dev ships, and the time of a whole batch with each merge.
#
#   bench/cgal-quads.sh [build-dir] [runs] [batch-runs]
#
# build-dir (default build-bench) holds quadwise-batch and bench/OffToTddd and
# bench/QuadsBench (a build with -DQUADWISE_BENCH=ON). The meshes come from
# /usr/share/doc/libcgal-dev/data.tar.gz (data/meshes/*.off), are written as
# TDDD files by OffToTddd (scaled to a largest extent of 100; the ones that do
# not fit the format are skipped and named) and measured by QuadsBench, runs
# conversions each (default 5). Where blender is installed, the same points and
# triangles as stored go through bench/blender-quads.py, after its self-test.
#
# Prints one table (a row per mesh and the totals), every mesh where the best
# pairing makes fewer quads than Blender, and then times
# `quadwise-batch -j1 --no-report -q` over the whole converted library with
# --quads best and with --quads greedy, alternating, batch-runs times each
# (default 7): the medians and the median of the per-pair ratios best / greedy.
#
# With QUADS_KEEP=DIR in the environment, QuadsBench's own table (with the
# times of the stages of the best pairing per mesh) and Blender's lines are
# kept there as quadsbench.txt and blender.txt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-5}
batchRuns=${3:-7}
batch=$build/quadwise-batch
offToTddd=$build/bench/OffToTddd
quadsBench=$build/bench/QuadsBench
for program in "$batch" "$offToTddd" "$quadsBench"; do
    if [[ ! -x $program ]]; then
        echo "cgal-quads.sh: $program not found; build quadwise-batch, OffToTddd and QuadsBench" >&2
        exit 2
    fi
done
archive=/usr/share/doc/libcgal-dev/data.tar.gz
if [[ ! -r $archive ]]; then
    echo "cgal-quads.sh: $archive not found; apt-get install libcgal-dev" >&2
    exit 2
fi
if [[ -z ${EPOCHREALTIME:-} ]]; then
    echo "cgal-quads.sh: needs bash 5 (EPOCHREALTIME)" >&2
    exit 2
fi
source "$root/bench/timing.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "$archive" -C "$scratch" --wildcards 'data/meshes/*.off'
mkdir -p "$scratch/iob" "$scratch/stored"

converted=0
skipped=0
failed=0
for off in "$scratch"/data/meshes/*.off; do
    name=$(basename "$off" .off)
    status=0
    "$offToTddd" "$off" "$scratch/iob/$name.iob" "$scratch/stored/$name.off" \
        >/dev/null 2>"$scratch/message" || status=$?
    case $status in
    0) converted=$((converted + 1)) ;;
    3)
        skipped=$((skipped + 1))
        sed "s|$scratch/data/meshes/||" "$scratch/message"
        ;;
    *)
        failed=$((failed + 1))
        echo "failed: $(sed "s|$scratch/data/meshes/||" "$scratch/message")"
        ;;
    esac
done
echo "meshes: $converted converted, $skipped skipped (too large for one object), $failed failed"

benchStatus=0
"$quadsBench" --runs "$runs" "$scratch"/iob/*.iob >"$scratch/quads" || benchStatus=$?
grep -E '^ +FAULT|failed' "$scratch/quads" || true
if ((benchStatus != 0)); then
    echo "QuadsBench reported faults (exit status $benchStatus)"
fi

: >"$scratch/blender"
if command -v blender >/dev/null; then
    blender -b --factory-startup -noaudio --python "$root/bench/blender-quads.py" -- --self-test \
        2>&1 | grep '^self-test' || true
    blender -b --factory-startup -noaudio --python "$root/bench/blender-quads.py" -- \
        "$scratch"/stored/*.off 2>/dev/null | grep '^quads ' >"$scratch/blender" || true
else
    echo "blender is not installed: no Blender column"
fi

echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); QuadsBench medians of $runs runs"
# Blender's quads, and those of them that are neither concave nor have a
# corner within 5 degrees of straight (the shapes the best pairing joins).
awk '
    NR == FNR { blender[$2] = $4; blenderGood[$2] = $4 - $5 - $6; next }
    $1 == "file" || $1 == "TOTAL" || NF != 16 { next }
    {
        name = $1; order[++count] = name
        faces[name] = $2; greedy[name] = $5; best[name] = $6; optimum[name] = $8
        greedyUs[name] = $10; bestUs[name] = $11
        findUs[name] = $13; matchUs[name] = $14; cardinalityUs[name] = $16
    }
    END {
        format = "%-28s %7s %7s %7s %7s %7s %7s %7s\n"
        printf format, "mesh", "faces", "greedy", "best", "optimum", "Blender", "B-good", "best/opt"
        for (i = 1; i <= count; ++i) {
            name = order[i]
            b = (name in blender) ? blender[name] : "-"
            g = (name in blender) ? blenderGood[name] : "-"
            ratio = optimum[name] > 0 ? sprintf("%.1f%%", 100 * best[name] / optimum[name]) : "-"
            printf format, name, faces[name], greedy[name], best[name], optimum[name], b, g, ratio
            tf += faces[name]; tg += greedy[name]; tb += best[name]; to += optimum[name]
            if (name in blender) { tbl += blender[name]; tbg += blenderGood[name]; withBlender++ }
            tgu += greedyUs[name]; tbu += bestUs[name]
            tfind += findUs[name]; tmatch += matchUs[name]; tcard += cardinalityUs[name]
        }
        printf format, "TOTAL", tf, tg, tb, to, (withBlender ? tbl : "-"), (withBlender ? tbg : "-"), \
            sprintf("%.2f%%", (to > 0 ? 100 * tb / to : 100))
        printf "greedy %.2f%% and best %.2f%% of the optimum", 100 * tg / to, 100 * tb / to
        if (withBlender) printf ", Blender %.2f%% (%.2f%% in shapes the best pairing joins)", \
            100 * tbl / to, 100 * tbg / to
        printf "\nconversion time, sum of the medians: greedy %.1f ms, best %.1f ms (%.2fx); " \
            "best pairing candidates %.1f ms, matching %.1f ms (a matching of the most pairs " \
            "alone: %.1f ms)\n", tgu / 1000, tbu / 1000, (tgu > 0 ? tbu / tgu : 0), tfind / 1000, \
            tmatch / 1000, tcard / 1000
        if (withBlender) {
            below = 0
            for (i = 1; i <= count; ++i) {
                name = order[i]
                if (name in blender && best[name] < blender[name]) {
                    if (!below++) print "meshes where best < Blender:"
                    printf "  %s: best %d, Blender %d of which %d concave or nearly triangles%s\n", \
                        name, best[name], blender[name], blender[name] - blenderGood[name], \
                        (best[name] < blenderGood[name] ? " (BELOW BLENDER IN GOOD SHAPES)" : "")
                }
            }
            if (!below) print "meshes where best < Blender: none"
        }
    }
' "$scratch/blender" "$scratch/quads"

if [[ -n ${QUADS_KEEP:-} ]]; then
    mkdir -p "$QUADS_KEEP"
    cp "$scratch/quads" "$QUADS_KEEP/quadsbench.txt"
    cp "$scratch/blender" "$QUADS_KEEP/blender.txt"
fi

# The whole library through quadwise-batch, as a user converts it.
echo
files=$(ls "$scratch"/iob | wc -l)
run() {
    rm -rf "$scratch/out"
    local start end
    start=$(now)
    "$batch" -j1 --no-report -q --quads "$1" "$scratch/iob" -o "$scratch/out" >/dev/null
    end=$(now)
    echo $((end - start))
}
run best >/dev/null
run greedy >/dev/null
: >"$scratch/times"
for _ in $(seq 1 "$batchRuns"); do
    best=$(run best)
    greedy=$(run greedy)
    echo "$best $greedy" >>"$scratch/times"
done
bestMedian=$(cut -d' ' -f1 "$scratch/times" | median | xargs printf '%.0f')
greedyMedian=$(cut -d' ' -f2 "$scratch/times" | median | xargs printf '%.0f')
ratio=$(awk '{ print $1 / $2 }' "$scratch/times" | median)
echo "quadwise-batch -j1 --no-report over $files files, $batchRuns runs each, alternating:"
echo "  best   $(cut -d' ' -f1 "$scratch/times" | tr '\n' ' ')us, median $bestMedian us"
echo "  greedy $(cut -d' ' -f2 "$scratch/times" | tr '\n' ' ')us, median $greedyMedian us"
printf '  median ratio best / greedy: %.3f (target: at most 1.15)\n' "$ratio"
exit $((benchStatus != 0))

#!/usr/bin/env bash
# The report of a library of 5,000 object files (the samples, copied into 50
# folders), converted by quadwise-batch with its report, then opened in
# headless Chromium: prints the batch's wall time and, from
# bench/report-load.py, how soon the page is interactive.
#
#   bench/report-load.sh BUILD_DIR [FILES] [RUNS]
#
# Run it on a quiet machine: the figures are wall times.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FILES] [RUNS]}
files=${2:-5000}
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
batch=$build/quadwise-batch
if [[ ! -x $batch ]]; then
    echo "report-load.sh: $batch not found; build the quadwise-batch target" >&2
    exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
samples=("$root"/examples/*.iob)
for ((i = 0; i < files; ++i)); do
    folder=$scratch/library/$((i / 100))
    mkdir -p "$folder"
    sample=${samples[i % ${#samples[@]}]}
    cp "$sample" "$folder/$i-$(basename "$sample")"
done
start=$(date +%s.%N)
"$batch" -q -j 2 "$scratch/library" -o "$scratch/out" >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$files" \
    'BEGIN { printf "quadwise-batch -j 2 with the report: %.2f s for %d files\n", e - s, n }'
echo "report folder: $(du -sh "$scratch/out/report" | cut -f1), index.html $(du -h "$scratch/out/report/index.html" | cut -f1)"
/usr/bin/python3 "$root/bench/report-load.py" "$scratch/out/report/index.html" "$runs"

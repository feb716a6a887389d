#!/usr/bin/env bash
# Times the real converter on adversarial inputs and checks its resource
# promises: every input of up to 1 MiB is converted or rejected (status 0 or 1)
# in under a second, and files that ask for more memory than the budget fail
# with an out-of-memory text, status 1, and a peak RSS under 1 GiB.
#   fuzz/measure-stress.sh <Quadwise binary> <MakeCorpus binary> [--no-budget]
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "Usage: $0 <Quadwise binary> <MakeCorpus binary> [--no-budget]" >&2
    exit 2
fi
quadwise=$1
make_corpus=$2
budget=1
if [[ ${3:-} == --no-budget ]]; then
    budget=0
fi

time_limit=1.0
rss_limit_kb=$((1024 * 1024))
gnu_time=/usr/bin/time
if [[ ! -x $gnu_time ]]; then
    echo "note: $gnu_time is missing (Debian package 'time'): peak memory is not measured" >&2
    gnu_time=
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/stress" "$scratch/budget"
"$make_corpus" stress "$scratch/stress"
if [[ $budget == 1 ]]; then
    "$make_corpus" budget "$scratch/budget"
fi

failures=0
worst_time=0
worst_time_file=
worst_rss=0
worst_rss_file=

# Runs one conversion; sets status, seconds, rss_kb and the captured streams.
convert() {
    local input=$1
    rm -f "$scratch/out.lwo"
    status=0
    if [[ -n $gnu_time ]]; then
        timeout 60 "$gnu_time" -f '%e %M' -o "$scratch/time.txt" \
            "$quadwise" "$input" "$scratch/out.lwo" >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" ||
            status=$?
        read -r seconds rss_kb < <(tail -n 1 "$scratch/time.txt")
    else
        local start end
        start=$(date +%s.%N)
        timeout 60 "$quadwise" "$input" "$scratch/out.lwo" >"$scratch/stdout.txt" 2>"$scratch/stderr.txt" ||
            status=$?
        end=$(date +%s.%N)
        seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
        rss_kb=0
    fi
}

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

printf '%-34s %6s %8s %s\n' input status seconds "peak KB"
for input in "$scratch"/stress/*.iob; do
    name=$(basename "$input")
    convert "$input"
    printf '%-34s %6s %8s %s\n' "$name" "$status" "$seconds" "$rss_kb"
    if [[ $status != 0 && $status != 1 ]]; then
        fail "$name ended with status $status"
    fi
    if awk -v s="$seconds" -v l="$time_limit" 'BEGIN { exit !(s >= l) }'; then
        fail "$name took $seconds s"
    fi
    if ((rss_kb >= rss_limit_kb)); then
        fail "$name peaked at $rss_kb KB"
    fi
    if awk -v s="$seconds" -v w="$worst_time" 'BEGIN { exit !(s > w) }'; then
        worst_time=$seconds
        worst_time_file=$name
    fi
    if ((rss_kb > worst_rss)); then
        worst_rss=$rss_kb
        worst_rss_file=$name
    fi
done
echo "slowest input: $worst_time_file, $worst_time s; largest peak: $worst_rss_file, $worst_rss KB"

if [[ $budget == 1 ]]; then
    for input in "$scratch"/budget/*.iob; do
        name=$(basename "$input")
        convert "$input"
        printf '%-34s %6s %8s %s  %s\n' "$name" "$status" "$seconds" "$rss_kb" \
            "$(head -c 200 "$scratch/stderr.txt" | grep -a '^Error' || true)"
        if [[ $status != 1 ]]; then
            fail "$name ended with status $status instead of 1"
        fi
        if ! grep -aqE '^Error: (Out of memory|Not enough memory for (points|edges|faces))$' \
            "$scratch/stderr.txt"; then
            fail "$name did not fail with an out-of-memory text"
        fi
        if ((rss_kb >= rss_limit_kb)); then
            fail "$name peaked at $rss_kb KB"
        fi
    done
fi

if ((failures > 0)); then
    echo "$failures resource check(s) failed"
    exit 1
fi
echo "all resource checks passed"

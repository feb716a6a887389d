#!/usr/bin/env bash
# Robustness checks after the normal tests: the whole test suite under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer; each fuzz
# target for a bounded time from the committed corpus; and the time and memory
# promises on adversarial inputs. Any crash, leak, sanitizer report, timeout,
# out-of-memory or broken output fails the script. Needs clang and libFuzzer
# (Debian: clang, libclang-rt-14-dev) and GNU time for the memory figures.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=2
convert_seconds=${QUADWISE_FUZZ_SECONDS:-90}
other_seconds=${QUADWISE_FUZZ_OTHER_SECONDS:-60}
picture_seconds=${QUADWISE_FUZZ_PICTURE_SECONDS:-30}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== Test suite under ASan, UBSan and LSan"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" \
    -DQUADWISE_SANITIZE=ON -DQUADWISE_WERROR=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ctest --test-dir "$root/build-asan" -j"$jobs" --output-on-failure

echo "== Fuzz targets"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" \
    -DQUADWISE_FUZZ=ON -DQUADWISE_TESTS=OFF -DQUADWISE_SANITIZE=ON -DQUADWISE_WERROR=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target ConvertFuzzer BudgetFuzzer LoaderFuzzer WholeFileFuzzer PictureFuzzer MakeCorpus

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$root/build-fuzz/artifacts"
mkdir -p "$artifacts"

# Fuzzes one target from a scratch copy of its seeds, so that the committed
# files stay as they are: by default the committed corpus and the regression
# inputs; a target of its own kind of input names its dictionary and its
# seeds (paths under fuzz/, patterns allowed).
fuzz() {
    local target=$1 seconds=$2 dictionary=${3:-tddd.dict}
    local seeds=('corpus/*' 'regressions/*')
    if [[ $# -ge 4 ]]; then
        seeds=("${@:4}")
    fi
    local corpus="$scratch/$target-corpus"
    mkdir -p "$corpus"
    # The patterns expand here, inside fuzz/; one that matches nothing is none.
    # shellcheck disable=SC2068
    (cd "$root/fuzz" && shopt -s nullglob && cp ${seeds[@]} "$corpus"/)
    echo "-- $target for $seconds s"
    local status=0
    # Temporary files in the scratch folder, so that those of a crashed run go too.
    TMPDIR="$scratch" "$root/build-fuzz/fuzz/$target" "$corpus" \
        -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
        -dict="$root/fuzz/$dictionary" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$scratch/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done )' \
        "$scratch/$target.log" || true
    if [[ $status != 0 ]]; then
        tail -n 60 "$scratch/$target.log"
        echo "$target failed with status $status; the input is in $artifacts"
        return 1
    fi
}
fuzz ConvertFuzzer "$convert_seconds"
fuzz BudgetFuzzer "$other_seconds"
fuzz LoaderFuzzer "$other_seconds"
fuzz WholeFileFuzzer "$other_seconds"
fuzz PictureFuzzer "$picture_seconds" picture.dict 'picture-corpus/*' 'regressions/picture-*'

echo "== Time and memory on adversarial inputs"
release="$root/build/Quadwise"
if [[ ! -x $release ]]; then
    cmake -S "$root" -B "$root/build-stress" -DQUADWISE_TESTS=OFF >/dev/null
    cmake --build "$root/build-stress" -j"$jobs" --target Quadwise
    release="$root/build-stress/Quadwise"
fi
bash "$root/fuzz/measure-stress.sh" "$release" "$root/build-fuzz/fuzz/MakeCorpus"

echo "robustness checks passed"

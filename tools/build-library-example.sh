#!/usr/bin/env bash
# Builds examples/library against an installed libquadwise in a clean folder,
# by every route another program takes: find_package(Quadwise) with the
# shared library and with the static one, and pkg-config. Each build runs on
# the car sample and must print its tree and write the glb that
# quadwise-batch writes for it.
#
#   tools/build-library-example.sh PREFIX QUADWISE_BATCH
#
# PREFIX is where the library was installed (/usr for the Debian packages).
set -euo pipefail
if [[ $# != 2 ]]; then
    echo "usage: $0 PREFIX QUADWISE_BATCH" >&2
    exit 2
fi
prefix=$(realpath "$1")
batch=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/examples/library" "$scratch/source"
libdir=$(dirname "$(find "$prefix"/lib* -name quadwise.pc -path "*pkgconfig*" | head -n 1)")/..
export LD_LIBRARY_PATH="$(realpath "$libdir")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

"$batch" -q --no-report -f glb "$root/examples/car.iob" -o "$scratch/batch" >/dev/null

check() {
    local program=$1 route=$2
    "$program" "$root/examples/car.iob" "$scratch/$route.glb" >"$scratch/$route.txt"
    grep -q '^Car$' "$scratch/$route.txt" || { echo "$route: no tree" >&2; cat "$scratch/$route.txt" >&2; exit 1; }
    grep -q '^  Body: ' "$scratch/$route.txt" || { echo "$route: no child" >&2; exit 1; }
    cmp "$scratch/$route.glb" "$scratch/batch/car.glb"
    # A damaged file is a failure with its kind, exit status 1.
    head -c 100 "$root/examples/cube.iob" >"$scratch/cut.iob"
    if "$program" "$scratch/cut.iob" >/dev/null 2>"$scratch/$route.err"; then
        echo "$route: a damaged file passed" >&2
        exit 1
    fi
    grep -q '(damaged)' "$scratch/$route.err"
    echo "$route: builds and runs"
}

for linking in shared static; do
    static=OFF
    [[ $linking == static ]] && static=ON
    cmake -S "$scratch/source" -B "$scratch/cmake-$linking" -DCMAKE_PREFIX_PATH="$prefix" \
        -DQUADWISE_STATIC=$static >/dev/null
    cmake --build "$scratch/cmake-$linking" >/dev/null
    check "$scratch/cmake-$linking/imagine-tree" "find_package-$linking"
done
if [[ $(ldd "$scratch/cmake-static/imagine-tree") == *libquadwise* ]]; then
    echo "the static build loads libquadwise" >&2
    exit 1
fi

export PKG_CONFIG_PATH="$libdir/pkgconfig"
c++ -std=c++17 -o "$scratch/pkg-config-tree" "$scratch/source/ImagineTree.cpp" \
    $(pkg-config --define-variable=prefix="$prefix" --cflags --libs quadwise)
check "$scratch/pkg-config-tree" pkg-config

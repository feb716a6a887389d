#!/usr/bin/env bash
# The Debian packages as users get them (quadwise, libquadwise1 and
# libquadwise-dev), checked three ways:
#   - built twice from this tree, in two folders, with SOURCE_DATE_EPOCH taken
#     from the last commit: the two builds' .deb files must be byte-identical;
#   - lintian (pedantic) must report no error and no warning;
#   - the hardening of release builds must change no output byte: every
#     sample, fuzz corpus and benchmark input converts to the same bytes and
#     console text with and without it.
#
#   tools/check-package.sh MAKEBENCHINPUT
#
# MAKEBENCHINPUT is bench/MakeBenchInput of any build (-DQUADWISE_BENCH=ON).
# Needs dpkg-dev, file and lintian.
set -euo pipefail
if [[ $# != 1 ]]; then
    echo "usage: $0 MAKEBENCHINPUT" >&2
    exit 2
fi
generator=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)

# A copy of the files git tracks or would track, as they are in the working tree.
copy() {
    mkdir -p "$1"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$1")
}

package() {
    local source=$1
    cmake -S "$source" -B "$source/build" -DCMAKE_BUILD_TYPE=Release -DQUADWISE_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$source/build" -j2 >/dev/null
    (cd "$source/build" && cpack -G DEB >/dev/null)
}

echo "== Two package builds"
copy "$scratch/first"
copy "$scratch/second/elsewhere"
package "$scratch/first"
sleep 1 # a different time as well as a different folder
package "$scratch/second/elsewhere"
debs=(quadwise_1.0_amd64.deb libquadwise1_1.0_amd64.deb libquadwise-dev_1.0_amd64.deb)
for deb in "${debs[@]}"; do
    if ! cmp "$scratch/first/build/$deb" "$scratch/second/elsewhere/build/$deb"; then
        echo "the two package builds differ in $deb" >&2
        exit 1
    fi
    echo "identical: $deb $(sha256sum "$scratch/first/build/$deb" | cut -d' ' -f1)"
done
built=()
for deb in "${debs[@]}"; do
    built+=("$scratch/first/build/$deb")
done

echo "== lintian"
lintian --pedantic --display-info --fail-on error,warning "${built[@]}"
echo "lintian: no errors, no warnings"

echo "== Install, run, remove"
if [[ $(id -u) == 0 ]]; then
    for package in quadwise libquadwise1 libquadwise-dev; do
        if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *" installed" ]]; then
            echo "a $package package is installed already; not touching it" >&2
            exit 1
        fi
    done
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${built[@]}" >/dev/null
    /usr/bin/Quadwise "$root/examples/cube.iob" "$scratch/cube.lwo" >/dev/null 2>&1
    /usr/bin/quadwise-batch -q --as-quadwise "$root/examples" -o "$scratch/batch" >/dev/null
    cmp "$scratch/cube.lwo" "$scratch/batch/cube.lwo"
    # Whole files in every format, the report's 3D view with the packaged three.js.
    for format in lwo glb obj; do
        /usr/bin/quadwise-batch -q -f "$format" "$root/examples" -o "$scratch/$format" >/dev/null
        test -s "$scratch/$format/car.$format"
    done
    test -s "$scratch/lwo/report/three/three.min.js"
    for page in Quadwise quadwise-batch; do
        test -s "/usr/share/man/man1/$page.1.gz"
    done
    test -s /usr/share/doc/quadwise/copyright
    test -s /usr/share/doc/quadwise/changelog.gz
    # The library as other programs build on it, from the packages alone.
    bash "$root/tools/build-library-example.sh" /usr /usr/bin/quadwise-batch
    test -s /usr/share/doc/libquadwise1/copyright
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quadwise libquadwise1 libquadwise-dev \
        >/dev/null
    if [[ -e /usr/bin/Quadwise || -e /usr/bin/quadwise-batch ||
          -n $(find /usr/lib /usr/include -name '*quadwise*' -print -quit) ]]; then
        echo "purging the packages left files behind" >&2
        exit 1
    fi
    if [[ -n $(dpkg-query -W -f='${Status}\n' quadwise libquadwise1 libquadwise-dev 2>/dev/null |
               grep -v 'not-installed' || true) ]]; then
        echo "purging the packages left them known to dpkg" >&2
        exit 1
    fi
    echo "installed, converted the samples, built the library's example, purged"
else
    echo "not root: the package was not installed"
fi

echo "== Hardening changes no output"
# Read whole before searching: grep -q ending a pipe early would fail it.
for binary in Quadwise quadwise-batch; do
    elf=$scratch/first/build/$binary
    dynamic=$(readelf -d "$elf")
    segments=$(readelf -l "$elf")
    header=$(readelf -h "$elf")
    symbols=$(readelf --dyn-syms --wide "$elf")
    fortified=$(grep -E '__[a-z0-9_]+_chk@' <<<"$symbols" | grep -v '__stack_chk_fail' || true)
    grep -q 'FLAGS.*NOW' <<<"$dynamic" || { echo "$binary: not bound now" >&2; exit 1; }
    grep -q 'GNU_RELRO' <<<"$segments" || { echo "$binary: no RELRO" >&2; exit 1; }
    grep -q 'DYN' <<<"$header" || { echo "$binary: not PIE" >&2; exit 1; }
    grep -q '__stack_chk_fail' <<<"$symbols" || { echo "$binary: no stack protector" >&2; exit 1; }
    [[ -n $fortified ]] || { echo "$binary: no fortified calls" >&2; exit 1; }
done
cmake -S "$scratch/first" -B "$scratch/plain" -DCMAKE_BUILD_TYPE=Release -DQUADWISE_TESTS=OFF \
    -DQUADWISE_BATCH=OFF -DQUADWISE_HARDENING=OFF >/dev/null
cmake --build "$scratch/plain" -j2 --target Quadwise >/dev/null
if grep -q 'FLAGS.*NOW' <<<"$(readelf -d "$scratch/plain/Quadwise")"; then
    echo "the build without hardening is hardened all the same" >&2
    exit 1
fi
bash "$root/tools/snapshot-outputs.sh" "$scratch/first/build/Quadwise" "$generator" \
    "$scratch/hardened" | tail -1
bash "$root/tools/snapshot-outputs.sh" "$scratch/plain/Quadwise" "$generator" \
    "$scratch/unhardened" | tail -1
if ! diff -r "$scratch/hardened/results" "$scratch/unhardened/results" >/dev/null; then
    echo "hardening changed an output:" >&2
    diff -rq "$scratch/hardened/results" "$scratch/unhardened/results" >&2 || true
    exit 1
fi
echo "$(ls "$scratch/hardened/results" | wc -l) inputs: the same bytes and console text with and without hardening"

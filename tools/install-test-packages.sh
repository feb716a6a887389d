#!/bin/sh
# Installs the Debian packages that building Quadwise and quadwise-batch and
# running the whole test suite need: the compiler and CMake, GoogleTest, Google
# Benchmark, libpng, CLI11, nlohmann-json, tinygltf, LEMON and xxHash (quadwise-batch), Assimp's
# command-line tool (an independent glb and OBJ reader), OpenSceneGraph's
# osgconv (an independent LWOB reader), FFmpeg (which quadwise-batch runs to
# decode brush pictures) and netpbm (an independent ILBM encoder for picture
# fixtures), groff and man (the manual page check),
# dpkg-dev and file (the package check), Chromium, its driver and Selenium (the
# report is checked in a real browser), Blender and numpy for its glTF importer
# (lamps rendered as a user sees them). Uses sudo unless run as root.
set -e
if [ "$(id -u)" -eq 0 ]; then
    run=""
else
    run=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq
$run apt-get install -y -qq --no-install-recommends \
    build-essential cmake g++ googletest libgtest-dev libbenchmark-dev \
    libpng-dev libcli11-dev nlohmann-json3-dev libtinygltf-dev liblemon-dev libxxhash-dev pkg-config assimp-utils \
    openscenegraph ffmpeg netpbm groff-base man-db dpkg-dev file \
    chromium chromium-driver python3 python3-selenium libjs-three blender python3-numpy >/dev/null
# Khronos' glTF-Validator from the npm registry, for the glb checks, into the
# folder of those tests (Node comes with the machine; Debian's otherwise).
if ! command -v npm >/dev/null 2>&1; then
    $run apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
(cd "$(dirname "$0")/../tests/formats" && npm install --no-audit --no-fund --silent)

#!/bin/sh
# Installs the Debian packages that building Quadwise and running its whole test
# suite need: the compiler and CMake, GoogleTest, Google Benchmark, OpenSceneGraph's
# osgconv (an independent LWOB reader), groff and man (the manual page check),
# dpkg-dev and file (the package check). Uses sudo unless run as root.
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
    openscenegraph groff-base man-db dpkg-dev file >/dev/null

#!/usr/bin/env bash
# Configures and builds the note with its tests and benchmarks in build/ (or the folder in
# $VOKIL_BUILD), also in a folder that scripts/start.sh configured without them. Extra arguments
# go to CMake's configure step. The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when it is
# set, else one a processor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VOKIL_BUILD:-build}
cmake -S . -B "$build" -DVOKIL_TESTS=ON "$@" >/dev/null
# How many jobs at once: CMake's own variable where it is set (a shared machine), else every CPU.
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

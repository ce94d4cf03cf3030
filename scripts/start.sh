#!/usr/bin/env bash
# Sets up, builds and starts the note. Its data file, vokil.dat, lives next to the program in build/
# (or $VOKIL_BUILD/). Only the note is built: a new build folder is configured without the tests and
# benchmarks, so a first start needs none of the test packages; a folder configured before keeps
# its choice (scripts/build.sh and scripts/test.sh turn the tests on).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${VOKIL_BUILD:-build}
# A relative VOKIL_BUILD is a folder of the project; an absolute one is taken as it is.
[[ $build == /* ]] || build=$top/$build
cd "$top"
bash "$here/setup.sh"
if [[ -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -DVOKIL_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target vokil -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build/vokil"

#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and window tests (the window tests start their
# own Xvfb and openbox), the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the data file reader's fuzzer for a bounded time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
jobs=$(nproc)

bash "$here/setup.sh" --test

echo "== build and run all tests"
bash "$here/build.sh"
(cd "$top/${VOKIL_BUILD:-build}" && ctest --output-on-failure -j "$jobs")

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VOKIL_BUILD=build-sanitize bash "$here/build.sh" -DVOKIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-sanitize" && ctest --output-on-failure -j "$jobs" -L unit)

echo "== fuzzing the data file reader"
CXX=clang++ VOKIL_BUILD=build-fuzz bash "$here/build.sh" -DVOKIL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build-fuzz" && ctest --output-on-failure -L fuzz)

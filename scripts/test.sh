#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and window tests (the window tests start their
# own Xvfb and openbox), the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the data file reader's fuzzer for a bounded time, and the Windows build's unit and window tests
# under Wine (in a private prefix, with a wineserver kept running for them and stopped at the end).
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

echo "== the Windows build's unit and window tests under Wine"
bash "$here/build-windows.sh"
windows=${VOKIL_BUILD_WINDOWS:-build-windows}
[[ $windows == /* ]] || windows=$top/$windows
(
  # Set first, so that the server goes also when making the prefix fails half-way.
  trap 'vokil_wine_stop 2>/dev/null || true' EXIT
  # shellcheck source=wine_prefix.sh
  source "$here/wine_prefix.sh" "${VOKIL_WINEPREFIX:-$windows/wine-prefix}"
  cd "$windows"
  # A test process that Wine fails to start at all (it ends within milliseconds, printing
  # nothing, one in some hundreds of starts when many start at once) runs once more; a test
  # that fails runs twice and fails.
  ctest --output-on-failure -j "$jobs" -L unit --repeat until-pass:2
  # vokil.exe under Wine on Xvfb: Wine takes X input through a queue of its own, and under a
  # heavily loaded machine a test file now and then loses its race with it; such a file runs once
  # more, and fails when it fails again.
  ctest --output-on-failure -j 4 -L wine --repeat until-pass:2
)

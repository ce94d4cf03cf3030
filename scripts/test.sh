#!/usr/bin/env bash
# Sets up, checks the layout (check_format.sh), builds and runs every test: the unit and window
# tests (the window tests start their own Xvfb and openbox), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer,
# the unit tests once more on the code page 932 and UTF-8 steps for processors without SSSE3 and
# without SSE2, the data file reader's fuzzer for a bounded time, and the Windows build's unit and
# window tests under Wine (in a private prefix, with a wineserver kept running for them and
# stopped at the end). Every test that passed only when run again is named at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
# How many jobs at once: CMake's own variable where it is set (a shared machine), else every CPU.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The tests that failed once and passed when run again, one a line, named at the end even when a
# later step fails: a fault that comes and goes must be seen, not hidden by the second run.
retried=$(mktemp)
report_retried() {
  if [[ -s $retried ]]; then
    echo "== tests that failed once and passed when run again:"
    sed 's/^/   /' "$retried"
  fi
  rm -f "$retried"
}
trap report_retried EXIT

# Runs ctest with the arguments after the first; the tests that fail run again, up to the first
# argument's number of times, and are named in $retried when they pass then. Used only where a
# known fault outside the note (Wine's own) can fail a good test.
ctest_again() {
  local times=$1
  shift
  if ctest "$@"; then return 0; fi
  local failed=Testing/Temporary/LastTestsFailed.log
  [[ -f $failed ]] || return 1
  local names
  names=$(sed 's/^[0-9]*://' "$failed")
  local run
  for ((run = 1; run <= times; run++)); do
    if ctest --rerun-failed "$@"; then
      echo "$names" >>"$retried"
      return 0
    fi
  done
  return 1
}

# Runs ctest with the arguments; when every test that failed is one that Wine never started (its
# process printed nothing at all and ended at once), those run once more, and are named in
# $retried when they pass then. A test that failed with any output fails as it stands.
ctest_unstarted_again() {
  if ctest "$@"; then return 0; fi
  local log=Testing/Temporary/LastTest.log
  [[ -f $log ]] || return 1
  python3 - "$log" <<'PY' || return 1
import re
import sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
runs = re.findall(r"Output:\n-+\n(.*?)<end of output>\nTest time = +[0-9.]+ sec\n-+\n"
                  r"Test (Failed|Passed)", text, re.S)
failed = [output for output, result in runs if result == "Failed"]
sys.exit(0 if failed and all(not output.strip() for output in failed) else 1)
PY
  local names
  names=$(sed 's/^[0-9]*://' Testing/Temporary/LastTestsFailed.log)
  if ctest --rerun-failed "$@"; then
    echo "$names (not started by Wine)" >>"$retried"
    return 0
  fi
  return 1
}

bash "$here/setup.sh" --test

# The layout first: it takes a second, and a line over the column limit fails CI on its own.
echo "== format (lines of at most 100 columns; the files listed as formatted)"
bash "$here/check_format.sh"

echo "== build and run all tests"
bash "$here/build.sh"
(cd "$top/${VOKIL_BUILD:-build}" && ctest --output-on-failure -j "$jobs")

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VOKIL_BUILD=build-sanitize bash "$here/build.sh" -DVOKIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-sanitize" && ctest --output-on-failure -j "$jobs" -L unit)

# Each build has only one of the code page 932 and UTF-8 steps: the SSSE3 ones where the processor
# has them, else the SSE2 ones, else the portable ones. The two below are for processors without.
echo "== unit tests on the SSE2 steps alone (no SSSE3)"
VOKIL_BUILD=build-no-ssse3 bash "$here/build.sh" -DCMAKE_CXX_FLAGS=-DVOKIL_CP932_NO_SSSE3
(cd "$top/build-no-ssse3" && ctest --output-on-failure -j "$jobs" -L unit)

echo "== unit tests on the portable steps (no SSE2)"
VOKIL_BUILD=build-portable bash "$here/build.sh" \
  "-DCMAKE_CXX_FLAGS=-DVOKIL_CP932_PORTABLE -DVOKIL_UTF8_PORTABLE"
(cd "$top/build-portable" && ctest --output-on-failure -j "$jobs" -L unit)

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
  # The store's tests run once: a save or a read that fails now and then is a fault of the note's.
  # Fewer at a time: Wine fails to start a test process more often when many start together; one
  # it never started (no output at all) runs once more, and is named at the end.
  ctest_unstarted_again --output-on-failure -j 4 -L store
  # A test process that Wine fails to start at all (it ends within milliseconds, printing
  # nothing, one in some hundreds of starts when many start at once) runs once more; a test
  # that fails runs twice and fails.
  ctest_again 1 --output-on-failure -j "$jobs" -L unit -LE store
  # vokil.exe under Wine on Xvfb: Wine takes X input through a queue of its own, and under a
  # loaded machine a test file now and then loses typed keys to it (the more Wine programs run at
  # once, the more often): two at a time, and a file that fails runs up to twice more, and fails
  # when it fails each time. Every file that passed only when run again is named at the end.
  ctest_again 2 --output-on-failure -j 2 -L wine
)

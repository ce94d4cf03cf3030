#!/usr/bin/env bash
# Times vokil.exe's start-up under Wine against a bare Win32 program; see bench/wine_bench.py.
#
#   bench/run_wine.sh [--quick] [--exe PATH] [--build-dir DIR] [--windows-build-dir DIR]
#                     [--compare PATH] [wine_bench.py options]
#
# Builds baseline_win32.exe with the mingw-w64 cross compiler (optimised, as the note's Release
# build is) into the Windows build folder (build-windows/, or --windows-build-dir), builds
# vokil.exe there when that folder is configured, and builds bench/xlaunch in the Linux build
# folder (build-bench/, or --build-dir). --exe names another vokil.exe. --compare names an older
# vokil.exe to run interleaved with it (stripped too), so that a change is measured in one run.
# --quick counts three runs of each, to prove that everything runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build="$top/build-bench"
windows="$top/build-windows"
exe=""
compare=""
pass=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --windows-build-dir) windows=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --quick) pass+=(--rounds 3 --warmup 1); shift ;;
    *) pass+=("$1"); shift ;;
  esac
done

mkdir -p "$windows/bench" "$build"
windows=$(cd "$windows" && pwd)
build=$(cd "$build" && pwd)
log="$windows/bench-build.log"
: >"$log"
fail_build() {
  cat "$log" >&2
  echo "bench/run_wine.sh: $1 (log above, also in $log)" >&2
  exit 1
}

baseline="$windows/bench/baseline_win32.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -municode -mwindows -static \
  -o "$baseline" "$here/baseline_win32.cpp" >>"$log" 2>&1 || fail_build "baseline_win32.exe did not build"

if [[ -z $exe ]]; then
  if [[ -f "$windows/CMakeCache.txt" ]]; then
    cmake --build "$windows" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vokil >>"$log" 2>&1 || fail_build "vokil.exe did not build"
  fi
  built=$(find "$windows" -name vokil.exe -not -path '*/wine-prefix*' -not -path '*/bench/*' \
    -print -quit)
  [[ -n $built ]] || fail_build "no vokil.exe in $windows (configure it, or give --exe)"
  # Measured as the package ships it, without its debug information: Wine reads a program's
  # whole image into memory, the debug sections too (about 10 MiB of the build's vokil.exe).
  exe="$windows/bench/vokil.exe"
  x86_64-w64-mingw32-strip -o "$exe" "$built" >>"$log" 2>&1 || fail_build "vokil.exe did not strip"
fi

if [[ -n $compare ]]; then
  stripped="$windows/bench/compare.exe"
  x86_64-w64-mingw32-strip -o "$stripped" "$compare" >>"$log" 2>&1 ||
    fail_build "$compare did not strip"
  pass+=(--compare "$stripped")
fi

if ! { [[ -f "$build/CMakeCache.txt" ]] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release; } \
    >>"$log" 2>&1 || ! cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vokil_xlaunch >>"$log" 2>&1; then
  fail_build "bench/xlaunch did not build"
fi

# The Wine prefix made once for the window tests serves here too.
export VOKIL_WINEPREFIX_TEMPLATE=${VOKIL_WINEPREFIX_TEMPLATE:-$windows/wine-prefix}
exec python3 "$here/wine_bench.py" --exe "$exe" --baseline "$baseline" \
  --xlaunch "$build/bench/vokil_xlaunch" "${pass[@]}"

#!/usr/bin/env bash
# Sets up and cross-builds the note for Windows into build-windows/ (or the folder in
# $VOKIL_BUILD_WINDOWS) with mingw-w64, installing what is missing (scripts/setup.sh --windows):
# first the code page 932 table tool for this machine (it runs Qt's converter while the note is
# built), then the libraries and the unit tests, and vokil.exe with its ZIP package
# (vokil-VERSION-windows-x86_64.zip) and its per-user installer
# (vokil-VERSION-windows-x86_64-setup.exe). Extra arguments go to CMake's configure step of the
# Windows build; the build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when it is set. The unit
# tests run under Wine: scripts/test.sh runs them, or by hand
#   source scripts/wine_prefix.sh build-windows/wine-prefix && ctest --test-dir build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/setup.sh --windows
build=${VOKIL_BUILD_WINDOWS:-build-windows}
[[ $build == /* ]] || build=$top/$build
# How many jobs at once: CMake's own variable where it is set (a shared machine), else every CPU.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

echo "== the table tool, for this machine"
cmake -S tools -B "$build/host-tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/host-tools" -j "$jobs"

echo "== the Windows build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DVOKIL_CP932_TABLE_TOOL="$build/host-tools/vokil_make_cp932_tables" -DVOKIL_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"

echo "== the package and the installer"
(cd "$build" && cpack -G ZIP >/dev/null)
cmake --build "$build" --target installer
ls "$build"/vokil-*-windows-x86_64.zip "$build"/vokil-*-windows-x86_64-setup.exe

#!/usr/bin/env bash
# Runs every benchmark and prints one Markdown table; see docs/benchmarks.md.
#
#   bench/run.sh [--quick] [--write] [--no-build] [--build-dir DIR] [run_bench.py options]
#
# Builds the program and the benchmarks in Release (in build-bench/, unless --build-dir says
# otherwise, and not at all with --no-build), starts its own Xvfb and openbox, and measures.
# --quick runs each measurement once with short idles and the 1 MB store only, to prove that
# everything runs. --write puts the table into docs/benchmarks.md.
#
#   bench/run.sh --wine [run_wine.sh options]
#
# measures the Windows program instead: vokil.exe's start-up under Wine against a bare Win32
# program with one EDIT control, in the same run (bench/run_wine.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
if [[ ${1:-} == --wine ]]; then
  shift
  exec bash "$here/run_wine.sh" "$@"
fi
build="$top/build-bench"
do_build=1
pass=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --write) pass+=(--write "$top/docs/benchmarks.md"); shift ;;
    *) pass+=("$1"); shift ;;
  esac
done

if [[ $do_build -eq 1 ]]; then
  mkdir -p "$build"
  log="$build/bench-build.log"
  if ! { [[ -f "$build/CMakeCache.txt" ]] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release; } \
      >"$log" 2>&1 ||
    ! cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
      --target vokil vokil_baseline vokil_store_bench vokil_cp932_bench vokil_text_edits_bench \
        vokil_xlaunch \
      >>"$log" 2>&1; then
    cat "$log" >&2
    echo "bench/run.sh: the build failed (log above, also in $log)" >&2
    exit 1
  fi
fi
exec python3 "$here/run_bench.py" --build-dir "$build" "${pass[@]}"

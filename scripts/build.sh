#!/usr/bin/env bash
# Configures and builds the note in build/ (or the folder in $VOKIL_BUILD). Extra arguments go to
# CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VOKIL_BUILD:-build}
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

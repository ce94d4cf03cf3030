#!/usr/bin/env bash
# Sets up, builds and runs every test. The window tests start their own Xvfb and openbox.
set -euo pipefail
here=$(dirname "$0")
bash "$here/setup.sh" --test
bash "$here/build.sh"
cd "$here/../${VOKIL_BUILD:-build}"
ctest --output-on-failure -j "$(nproc)"

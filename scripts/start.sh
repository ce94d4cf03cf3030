#!/usr/bin/env bash
# Sets up, builds and starts the note. Its data file, vokil.dat, lives next to the program in build/.
set -euo pipefail
here=$(dirname "$0")
bash "$here/setup.sh"
bash "$here/build.sh"
exec "$here/../${VOKIL_BUILD:-build}/vokil"

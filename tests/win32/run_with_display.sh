#!/usr/bin/env bash
# Runs a Windows test program that makes windows, under Wine, on an Xvfb of its own and in a Wine
# prefix of its own, hard-linked from the build's template prefix: a Wine desktop process that
# another test started (or one started with no display at all) would otherwise own its windows.
#
#   run_with_display.sh TEMPLATE_PREFIX WINE64_LOADER PROGRAM [ARGUMENTS...]
set -euo pipefail
template=$(realpath "$1")
loader=$2
shift 2
if [[ ! -f $template/system.reg ]]; then
  echo "no Wine prefix at $template (scripts/wine_prefix.sh makes it)" >&2
  exit 1
fi
run=$(mktemp -d "$(dirname "$template")/wine-prefix-run-XXXXXX")
rmdir "$run"
cp -al "$template" "$run"
export WINEPREFIX=$run WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$run"' EXIT
xvfb-run --auto-servernum "$loader" "$@"

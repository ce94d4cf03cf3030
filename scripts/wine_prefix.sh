#!/usr/bin/env bash
# A private Wine prefix for running the Windows build here, and a wineserver kept running for it
# (with it each Wine process starts in about 80 ms instead of waiting seconds for a server).
#
#   source scripts/wine_prefix.sh [PREFIX]   sets WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and
#                                            VOKIL_WINE64 in this shell, makes the prefix if
#                                            needed and starts its wineserver;
#                                            vokil_wine_stop stops the server again
#   bash scripts/wine_prefix.sh [PREFIX]     the same for the commands run after it (the server
#                                            stays; export the variables it prints)
#   bash scripts/wine_prefix.sh --stop [PREFIX]   stops the prefix's wineserver
#
# PREFIX is the argument, else $VOKIL_WINEPREFIX, else wine-prefix in the Windows build folder
# (${VOKIL_BUILD_WINDOWS:-build-windows}). The prefix is made once (wineboot -i, its output
# dropped, and fonts for the note's Japanese font names); later calls only start the server.

vokil_wine_setup() {
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local prefix=${1:-${VOKIL_WINEPREFIX:-$top/${VOKIL_BUILD_WINDOWS:-build-windows}/wine-prefix}}
  mkdir -p "$prefix" || return 1
  WINEPREFIX=$(cd "$prefix" && pwd)
  export WINEPREFIX
  # Quiet runs: no debug channels, and no offer to install Mono or Gecko when a prefix is made.
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # The loader itself: the wine wrapper prints a hint about wine32 on every run.
  VOKIL_WINE64=/usr/lib/wine/wine64
  [[ -x $VOKIL_WINE64 ]] || VOKIL_WINE64=$(command -v wine64) || {
    echo "wine_prefix.sh: no wine64 (scripts/setup.sh --windows installs it)" >&2
    return 1
  }
  export VOKIL_WINE64

  # Persistent: the server outlives the processes until vokil_wine_stop. A second start for the
  # same prefix finds the running one and leaves it be.
  wineserver -p >/dev/null 2>&1 || true

  if [[ -f $WINEPREFIX/.vokil-ready ]]; then
    # The prefix's services (services.exe, winedevice.exe...) start with the first Wine process
    # and live on with the server, holding that process's output open: started here with the
    # output dropped, a later process's pipe (CTest's, a test's) closes when that process ends.
    "$VOKIL_WINE64" wineboot </dev/null >/dev/null 2>&1 || true
    return 0
  fi
  echo "== making the Wine prefix $WINEPREFIX (once)"
  "$VOKIL_WINE64" wineboot -i >/dev/null 2>&1 || {
    echo "wine_prefix.sh: wineboot -i failed in $WINEPREFIX" >&2
    return 1
  }
  vokil_wine_fonts || return 1
  # The registry reaches its files only when the server ends: it is ended once here, so that the
  # tests' own copies of this prefix hold it whole, and started again for what follows.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
  "$VOKIL_WINE64" wineboot </dev/null >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.vokil-ready"
}

# The note's fonts by their Japanese names, and Windows' user interface font, drawn with Noto Sans
# CJK JP: without it Wine picks Noto Sans CJK HK, with Chinese forms of the kanji. Imported as a
# UTF-16 .reg file, so that the names do not depend on this shell's locale.
vokil_wine_fonts() {
  local reg=$WINEPREFIX/vokil-fonts.reg
  {
    printf '\xff\xfe'
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"ＭＳ Ｐゴシック"="Noto Sans CJK JP"' \
      '"ＭＳ ゴシック"="Noto Sans CJK JP"' \
      '"MS UI Gothic"="Noto Sans CJK JP"' '' | iconv -f UTF-8 -t UTF-16LE
  } >"$reg" || return 1
  "$VOKIL_WINE64" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1 || {
    echo "wine_prefix.sh: cannot import the font replacements" >&2
    return 1
  }
}

# A Unix path as Wine's Z: drive names it.
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

vokil_wine_stop() {
  [[ -n ${WINEPREFIX:-} ]] || return 0
  wineserver -k >/dev/null 2>&1 || true
  # Waits until the server has written the registry and gone.
  wineserver -w >/dev/null 2>&1 || true
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  if [[ ${1:-} == --stop ]]; then
    shift
    top=$(cd "$(dirname "$0")/.." && pwd)
    prefix=${1:-${VOKIL_WINEPREFIX:-$top/${VOKIL_BUILD_WINDOWS:-build-windows}/wine-prefix}}
    # No prefix, no server to stop.
    [[ -d $prefix ]] || exit 0
    # wineserver finds a prefix's server only by an absolute WINEPREFIX.
    WINEPREFIX=$(cd "$prefix" && pwd)
    export WINEPREFIX
    vokil_wine_stop
    exit 0
  fi
  vokil_wine_setup "$@"
  printf 'export WINEPREFIX=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q\n' \
    "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES"
else
  vokil_wine_setup "$@"
fi

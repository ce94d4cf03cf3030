#!/usr/bin/env bash
# Installs the Debian packages that building and running the note need (with --test, those that
# testing it needs too; with --windows, those that cross-building it for Windows and running that
# build under Wine need, which --test includes), and only those that are missing. Uses sudo when
# not run as root.
set -euo pipefail

test=0
windows=0
for option in "$@"; do
  case $option in
    --test) test=1; windows=1 ;;
    --windows) windows=1 ;;
    *) echo "usage: $0 [--test] [--windows]" >&2; exit 2 ;;
  esac
done

# The note: its build, a Japanese font, Qt's own texts in Japanese (qtbase_ja.qm) and colour emoji.
packages=(
  cmake g++ make pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-xinput-dev
  fonts-noto-cjk qt6-translations-l10n fonts-noto-color-emoji
)
# Testing: GoogleTest, the X test tools, the fuzzer's clang, the input method, the accessibility
# bus and its Python reader, a real sync tool (Syncthing, two instances in a network namespace's
# loopback, which ip brings up), and for the packages dpkg-shlibdeps (the Debian package's
# dependencies), appstreamcli, lintian and man.
if [[ $test == 1 ]]; then
  packages+=(libgtest-dev
             xvfb openbox xdotool wmctrl x11-utils x11-xserver-utils python3 clang libclang-rt-14-dev
             libxcb-damage0-dev desktop-file-utils fcitx5 fcitx5-frontend-qt6 fcitx5-anthy
             strace dbus-daemon dbus-bin libglib2.0-bin imagemagick valgrind
             at-spi2-core python3-pyatspi syncthing iproute2
             dpkg-dev appstream lintian man-db)
fi
# Windows: mingw-w64 with posix threads (GCC 12), Wine to run what it builds, GoogleTest's sources
# to build for it, the Japanese font the Wine prefix draws the note's fonts with, and NSIS's
# makensis for the installer.
if [[ $windows == 1 ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 wine googletest fonts-noto-cjk nsis)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing: ${missing[*]}" >&2
    echo "Installing them needs root, and sudo is not installed. Run this script as root:" >&2
    echo "  su -c 'bash $0 $*'" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages that building and running the note need (with --test, those that
# testing it needs too), and only those that are missing. Uses sudo when not run as root.
set -euo pipefail

# The note: its build, a Japanese font, Qt's own texts in Japanese (qtbase_ja.qm) and colour emoji.
packages=(
  cmake g++ make pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-xinput-dev
  fonts-noto-cjk qt6-translations-l10n fonts-noto-color-emoji
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev
             xvfb openbox xdotool wmctrl x11-utils x11-xserver-utils python3 clang libclang-rt-14-dev
             libxcb-damage0-dev desktop-file-utils fcitx5 fcitx5-frontend-qt6 fcitx5-anthy
             dbus-daemon dbus-bin libglib2.0-bin imagemagick valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Makes docs/screenshot.png: the note with a Japanese text, as openbox frames it, on a private
# Xvfb. Runs a temporary copy of the program, so no data file of yours is read or written.
#
#   bash scripts/screenshot.sh [PROGRAM] [OUTPUT]
#
# PROGRAM defaults to build/vokil (or $VOKIL_BUILD/vokil), OUTPUT to docs/screenshot.png. Needs
# Xvfb, openbox, xdotool, xprop, xwininfo, wmctrl, ImageMagick (import, convert), python3 and a
# Japanese font (fonts-noto-cjk).
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root_dir/${VOKIL_BUILD:-build}/vokil}")
output=$(realpath -m "${2:-$root_dir/docs/screenshot.png}")
[[ -x "$program" ]] || { echo "screenshot.sh: no program at $program (build it first)" >&2; exit 1; }
for tool in Xvfb openbox xdotool xprop xwininfo wmctrl import convert python3; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a command until it succeeds, for at most 30 seconds.
wait_until() {
  local what=$1 deadline=$((SECONDS + 30))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || { echo "screenshot.sh: timed out waiting for $what" >&2; exit 1; }
    sleep 0.05
  done
}

mkdir -p "$work/home" "$work/runtime" "$work/note"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER QT_SCALE_FACTOR QT_IM_MODULE XMODIFIERS

# The X server, on the first free display; it writes the display's number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
display_written() { [[ $(wc -l <"$work/display") -ge 1 ]]; }
wait_until "Xvfb" display_written
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; }
wait_until "openbox" wm_running

# The note: 480 x 330 pixels at (40, 40), in twips (15 to a pixel), font size 13, and its text in
# code page 932 with CR LF line breaks, as the note writes it.
cp "$program" "$work/note/vokil"
python3 - "$work/note/vokil.dat" <<'EOF'
import sys
text = "\r\n".join([
    "ヴォキルへようこそ。",
    "",
    "・買い物：牛乳、卵、食パン（六枚切り）",
    "・十五時から会議室Ｂで打ち合わせ",
    "・金曜日までに報告書を提出する",
    "",
    "閉じると、本文と位置・大きさを",
    "プログラムの隣の vokil.dat に保存します。",
])
with open(sys.argv[1], "wb") as f:
    f.write(('13,0,0,0\r\n7200,4950,600,600\r\n"%s"\r\n' % text).encode("cp932"))
EOF

"$work/note/vokil" >"$work/program.log" 2>&1 &
note=$!
pids+=("$note")
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$note" --class vokil | head -n 1)
[[ -n "$window" ]] || { echo "screenshot.sh: the note's window did not appear" >&2; exit 1; }
framed() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '='; }
wait_until "openbox to frame the note" framed
xdotool windowactivate --sync "$window"

# The outer frame: the client's place and size plus the frame's extents.
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")
IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //')
crop="$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"

# Until the note has painted its text, the client area is blank; once it has, and openbox has drawn
# the active frame, two captures in a row are alike (but for the text cursor's blinking).
active() { xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$window")"; }
wait_until "the note to be the active window" active
capture() {
  import -window root -crop "$crop" +repage "$work/$1.png" 2>/dev/null
}
painted_and_still() {
  capture shot || return 1
  local dark
  dark=$(convert "$work/shot.png" -crop "${w}x${h}+${left}+${top}" +repage -colorspace Gray \
    -threshold 50% -negate -format '%[fx:mean]' info:)
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.01 else 1)" "$dark" || return 1
  capture again || return 1
  [[ $(convert "$work/shot.png" rgb:- | md5sum) == $(convert "$work/again.png" rgb:- | md5sum) ]]
}
wait_until "the note to paint its text and frame" painted_and_still

mkdir -p "$(dirname "$output")"
convert "$work/shot.png" -strip "$output"
echo "screenshot.sh: wrote $output ($crop of the screen)"

# Close the note as a user does, so that it ends normally.
wmctrl -i -c "$window"
wait "$note" 2>/dev/null || true

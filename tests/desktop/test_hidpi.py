"""HiDPI: under QT_SCALE_FACTOR=2 the note opens at the same logical place and size as at scale 1
(twice the X pixels, give or take the half logical pixels of the window manager's unscaled frame),
and the geometry it saves in twips is the same as at scale 1: unchanged when the note is only
opened and closed, and the same place when the user moves the frame to the same logical spot."""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from harness import check

# The data file's geometry: width, height, top, left in twips of the outer frame (15 to a pixel).
START = (4500, 3000, 1500, 3000)  # 300 x 200 at (200, 100)
MOVED_TO = (260, 160)  # logical pixels, where the user drags the frame's corner
SCALES = (1, 2)


def run(root, program, scale, move):
    folder = os.path.join(root, "scale%d-%s" % (scale, "moved" if move else "still"))
    os.makedirs(folder)
    copy = os.path.join(folder, "vokil")
    shutil.copy2(program, copy)
    data_file = os.path.join(folder, "vokil.dat")
    harness.write_data_file(data_file, harness.data_file_bytes(
        "12,0,0,0", ",".join(str(v) for v in START), "拡大率 %d" % scale))
    with harness.session() as s:
        process = s.start(copy, extra_env={"QT_SCALE_FACTOR": str(scale)})
        window = s.note_window(process)
        frame = s.x.frame_geometry(window)
        if move:
            # As a user's drag does: the frame's top-left corner to a place on the screen.
            s.run("wmctrl", "-i", "-r", "0x%x" % window, "-e",
                "1,%d,%d,-1,-1" % (MOVED_TO[0] * scale, MOVED_TO[1] * scale))
            target = (MOVED_TO[0] * scale, MOVED_TO[1] * scale)
            harness.wait_for("the frame to move", lambda: s.x.frame_geometry(window)[:2] == target)
        check(s.close(window, process) == 0, "scale %d: the note exits with 0" % scale)
    saved = harness.read_data_file(data_file)
    return frame, saved.settings, saved.geometry


def main():
    args = harness.arguments()
    harness.need("Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo")
    width, height, top, left = (v / 15 for v in START)
    logical = (left, top, width, height)
    saved = {}
    with harness.temp_folder() as root:
        for scale in SCALES:
            frame, first, second = run(root, args.program, scale, move=False)
            in_logical = tuple(v / scale for v in frame)
            check(all(abs(a - b) <= 1 for a, b in zip(in_logical, logical)),
                  "scale %d: the frame opens at %s X pixels, %s logical (wanted %s)"
                  % (scale, frame, in_logical, logical))
            check(first == "12,0,0,0", "scale %d: the font size and flags are kept: %s" % (scale, first))
            saved[scale, "still"] = second
            _, _, second = run(root, args.program, scale, move=True)
            saved[scale, "moved"] = second
            print("scale %d: saved %s after opening and closing, %s after the move"
                  % (scale, saved[scale, "still"], saved[scale, "moved"]))
    expected_still = ",".join(str(v) for v in START)
    expected_moved = "%d,%d,%d,%d" % (START[0], START[1], MOVED_TO[1] * 15, MOVED_TO[0] * 15)
    for scale in SCALES:
        check(saved[scale, "still"] == expected_still,
              "scale %d: opening and closing keeps the geometry %s" % (scale, expected_still))
        check(saved[scale, "moved"] == expected_moved,
              "scale %d: after the move the note saves %s" % (scale, expected_moved))


if __name__ == "__main__":
    main()

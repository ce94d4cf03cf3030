"""What a dock or task bar sees of the note's window, to match it with the launcher (whose
StartupWMClass is vokil and Icon is the sticky-note picture).

--check class: started by its own name, the window's WM_CLASS is "vokil", "vokil".
--check icon:  the window carries the sticky-note icon (_NET_WM_ICON, several sizes, mostly the
              note's yellow), and its class stays vokil when the program is started through a
              link of another name. Skipped while the program is not linked with vokil_desktop,
              the target that holds the icon.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from harness import check, fail


def icons(s, window):
    """The images of _NET_WM_ICON as {(width, height): [ARGB, ...]}."""
    out = s.run("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    if "=" not in out:
        return {}
    values = [int(v) for v in out.split("=", 1)[1].replace("\n", "").split(",") if v.strip()]
    images = {}
    i = 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        images[(width, height)] = values[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return images


def yellow_share(pixels):
    """The share of opaque pixels that are the note's yellow."""
    opaque = [p for p in pixels if (p >> 24) & 0xFF == 0xFF]
    yellow = [p for p in opaque
              if (p >> 16) & 0xFF > 200 and (p >> 8) & 0xFF > 170 and p & 0xFF < 160]
    return len(yellow) / max(1, len(pixels))


def main():
    which = "class"
    if "--check" in sys.argv:
        at = sys.argv.index("--check")
        which = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    linked = "1"
    if "--linked" in sys.argv:
        at = sys.argv.index("--linked")
        linked = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    args = harness.arguments()
    harness.need("Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo")
    if which == "icon" and linked != "1":
        print("SKIP: the program is not linked with vokil_desktop, which holds the window icon")
        sys.exit(harness.SKIP)

    with harness.temp_folder() as root:
        folder = os.path.join(root, "program")
        os.mkdir(folder)
        program = os.path.join(folder, "vokil")
        shutil.copy2(args.program, program)
        with harness.session() as s:
            if which == "class":
                process = s.start(program)
                window = s.note_window(process)
                wm_class = s.prop(window, "WM_CLASS").strip()
                check(wm_class == 'WM_CLASS(STRING) = "vokil", "vokil"', "the window's class: " + wm_class)
                check(s.close(window, process) == 0, "the note exits with 0")
            elif which == "icon":
                link = os.path.join(folder, "sticky")
                os.symlink("vokil", link)
                process = s.start(link)
                window = s.note_window(process)
                wm_class = s.prop(window, "WM_CLASS").strip()
                check(wm_class.endswith(', "vokil"'),
                      "started as 'sticky', the window's class is still vokil: " + wm_class)
                # The note hands its icon over just after it is shown.
                images = harness.wait_for("the window's icon", lambda: icons(s, window))
                sizes = sorted(images)
                check({(16, 16), (32, 32), (48, 48)} <= set(sizes),
                      "the window's icon comes in 16, 32 and 48 pixels: %s" % sizes)
                for size in ((16, 16), (32, 32), (48, 48)):
                    share = yellow_share(images[size])
                    check(share > 0.3, "the %dx%d icon is the yellow note (%.0f%% yellow)"
                          % (size[0], size[1], share * 100))
                check(s.close(window, process) == 0, "the note exits with 0")
            else:
                fail("unknown check " + which)


if __name__ == "__main__":
    main()

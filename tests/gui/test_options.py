"""The three switches of record 1: BlankOnStart, StayOnTop and CornerFocus.

A switch is on only when it is exactly 1; whatever it holds is written back at close.
"""

import os
import select
import subprocess
import time
import unittest

from harness import DEADLINE, Timeout, GuiTestCase, data_file_bytes, holds_throughout, wait_until

ABOVE = "_NET_WM_STATE_ABOVE"
GEOMETRY = "6810,4500,1455,2280"
# How long a test watches for something that must not happen: ten ticks of the note's timer.
QUIET = 1.0


class BlankOnStartTest(GuiTestCase):
    CASES = [
        # record 1, text expected in the area at start
        ("12,1,0,0", ""),
        ("12,0,0,0", "kept\ntext"),
        ("12,2,0,0", "kept\ntext"),
        ("12,-1,2,-1", "kept\ntext"),
    ]

    def test_blank_on_start(self):
        for settings, expected in self.CASES:
            with self.subTest(settings=settings):
                note = self.start_note(data_file_bytes(settings, GEOMETRY, "kept\ntext"))
                note.close_and_wait()
                # Closing at once writes back what the area held, and record 1 as it was.
                self.assertEqual(note.read_raw(), data_file_bytes(settings, GEOMETRY, expected))


def above(x, upper, lower):
    stack = x.stacking()  # bottom to top
    return stack.index(upper) > stack.index(lower)


class StayOnTopTest(GuiTestCase):
    # Record 2 with values on half pixels: they round to the even pixel.
    ROUNDING = [
        ("6802.5,4492.5,1507.5,2287.5", (152, 100, 454, 300)),  # 152.5, 100.5, 453.5, 299.5
        ("6817.5,4507.5,1522.5,2302.5", (154, 102, 454, 300)),  # 153.5, 101.5, 454.5, 300.5
    ]

    def test_on_top_at_the_rounded_rectangle_without_taking_the_focus(self):
        for geometry, frame in self.ROUNDING:
            with self.subTest(geometry=geometry):
                other = self.other_window(f"other-{frame[0]}", 600, 400)
                self.desktop.activate(other)

                raw = data_file_bytes("12,0,1,0", geometry, "top")
                note = self.start_note(raw)
                wait_until(lambda: ABOVE in self.x.state(note.window), what="the note to be on top")
                self.assertEqual(note.wait_frame(frame), frame)
                self.assertTrue(holds_throughout(lambda: self.x.active_window() == other, QUIET),
                                f"the note took the focus from the active window: {self.x.active_window()}")

                # The other window, activated again, stays below the note.
                self.desktop.activate(other)
                self.assertTrue(above(self.x, note.window, other))
                note.close_and_wait()
                self.assertEqual(note.read_raw(), raw)  # untouched: written back as it was

    def test_other_values_are_off(self):
        for settings in ["12,0,0,0", "12,0,2,0", "12,0,-1,0"]:
            with self.subTest(settings=settings):
                note = self.start_note(data_file_bytes(settings, GEOMETRY, ""))
                other = self.other_window(f"other{settings}", 100, 100)
                self.desktop.activate(other)
                self.assertTrue(above(self.x, other, note.window), "the note stayed above")
                self.assertTrue(holds_throughout(lambda: ABOVE not in self.x.state(note.window), QUIET))
                note.close_and_wait()
                self.assertEqual(note.read_data().settings, settings)


class ActiveWindowSpy:
    """Every window the window manager makes active, in order, as `xprop -spy` reports the
    root's _NET_ACTIVE_WINDOW (the first report is the window active when the spy starts)."""

    def __init__(self, env):
        self.process = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL)
        self.seen = []
        self._pending = b""

    def close(self):
        self.process.kill()
        self.process.wait()

    def wait_for(self, windows, timeout=DEADLINE):
        """Waits until the windows have become active in this order, with others between."""
        deadline = time.monotonic() + timeout
        while not self._followed(windows):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise Timeout(f"the active windows were {self.seen}, not {windows} in turn")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise Timeout("xprop -spy ended")
            *lines, self._pending = (self._pending + chunk).split(b"\n")
            for line in lines:
                value = line.rsplit(b"#", 1)[-1].strip()
                if value.startswith(b"0x"):
                    self.seen.append(int(value, 16))

    def _followed(self, windows):
        rest = iter(self.seen)
        return all(any(w == seen for seen in rest) for w in windows)


class CornerFocusTest(GuiTestCase):
    def note_under_another_window(self, settings, title):
        note = self.start_note(data_file_bytes(settings, GEOMETRY, ""))
        other = self.other_window(title, 100, 100)  # covers most of the note
        self.desktop.activate(other)
        self.assertTrue(above(self.x, other, note.window))
        return note, other

    def stays_inactive(self, note, other, x, y):
        self.x.xdotool("mousemove", str(x), str(y))
        wait_until(lambda: self.pointer() == (x, y), what=f"the pointer at {x},{y}")
        return holds_throughout(lambda: self.x.active_window() == other, QUIET)

    def pointer(self):
        out = self.x.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def test_pointer_in_the_corner_brings_the_note_forward(self):
        note, other = self.note_under_another_window("12,0,0,1", "corner-on")
        for x, y in [(0, 1), (1, 0)]:
            with self.subTest(pointer=(x, y)):
                self.assertTrue(self.stays_inactive(note, other, x, y),
                                f"the note took the focus with the pointer at {x},{y}")

        self.x.xdotool("mousemove", "0", "0")
        wait_until(lambda: self.x.active_window() == note.window, timeout=5,
                   what="the note to become active with the pointer at 0,0")
        note.type("from the corner")
        note.close_and_wait()
        data = note.read_data()
        self.assertEqual(data.text, "from the corner")
        self.assertEqual(data.settings, "12,0,0,1")

    def wait_active(self, note, how):
        wait_until(lambda: self.x.active_window() == note.window, timeout=5,
                   what=f"the note to become active with the pointer {how}")

    def test_warped_into_the_corner_after_a_long_rest(self):
        note, other = self.note_under_another_window("12,0,0,1", "warp-after-rest")
        # Long enough for the note to have stopped looking at a pointer that does not move.
        self.assertTrue(self.stays_inactive(note, other, 300, 300))
        self.assertTrue(holds_throughout(lambda: self.x.active_window() == other, 3 * QUIET))
        self.x.xdotool("mousemove", "0", "0")  # a warp: no device moves
        self.wait_active(note, "warped to 0,0")
        note.close_and_wait()

    def test_moved_into_the_corner_by_a_device(self):
        note, other = self.note_under_another_window("12,0,0,1", "device-motion")
        self.assertTrue(self.stays_inactive(note, other, 300, 300))
        # XTest's relative motion moves a device, as a mouse does; the screen's edges stop it.
        self.x.xdotool("mousemove_relative", "--", "-5000", "-5000")
        wait_until(lambda: self.pointer() == (0, 0), what="the pointer at 0,0")
        self.wait_active(note, "moved to 0,0")
        note.close_and_wait()

    def test_resting_in_the_corner_takes_the_keyboard_back(self):
        note, other = self.note_under_another_window("12,0,0,1", "corner-rest")
        self.x.xdotool("mousemove", "0", "0")
        self.wait_active(note, "at 0,0")
        self.assertTrue(holds_throughout(lambda: self.x.active_window() == note.window, QUIET))
        spy = ActiveWindowSpy(self.desktop.env)
        self.addCleanup(spy.close)
        # Another window takes the keyboard while the pointer rests in the corner.
        self.x.xdotool("windowactivate", str(other))
        spy.wait_for([other, note.window])
        self.desktop.park_pointer()
        note.close_and_wait()

    def test_corner_does_nothing_when_off(self):
        for settings in ["12,0,0,0", "12,0,0,2"]:
            with self.subTest(settings=settings):
                note, other = self.note_under_another_window(settings, f"corner{settings}")
                self.assertTrue(self.stays_inactive(note, other, 0, 0),
                                "the note took the focus with the pointer at 0,0")
                self.desktop.park_pointer()
                note.close_and_wait()
                self.assertEqual(note.read_data().settings, settings)


if __name__ == "__main__":
    unittest.main()

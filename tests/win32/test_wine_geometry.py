"""vokil.exe under Wine: the window's geometry comes back byte for byte, and a minimized or a
maximized close saves the normal window. Wine reports the frame by its own model (border 4,
caption 19 pixels around the client), which is what the data file carries."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import GuiTestCase, data_file_bytes, file_text_when_readable, wait_until  # noqa: E402

FRAME_LEFT, FRAME_TOP, FRAME_EXTRA_WIDTH, FRAME_EXTRA_HEIGHT = 4, 23, 8, 27


def client_of(geometry):
    """The client rectangle in pixels of a record 2 (Width, Height, Top, Left in twips) whose
    values are whole pixels."""
    width, height, top, left = (int(v) // 15 for v in geometry.split(","))
    return left + FRAME_LEFT, top + FRAME_TOP, width - FRAME_EXTRA_WIDTH, height - FRAME_EXTRA_HEIGHT


class GeometryTest(GuiTestCase):
    def test_geometry_comes_back_byte_for_byte_over_several_runs(self):
        cases = [
            # record 2, whether its values are whole pixels
            ("6900,4530,1410,2235", True),
            ("9000,6000,3000,4500", True),
            ("6907,4533,1412,2239", False),  # between pixels: kept as read
        ]
        for geometry, whole in cases:
            with self.subTest(geometry=geometry):
                raw = data_file_bytes("12,0,0,0", geometry, "geometry")
                note = self.make_note(raw)
                for run in range(3):
                    note.start()
                    note.wait_window()
                    if whole:
                        self.assertEqual(self.x.client_geometry(note.window), client_of(geometry))
                    note.close_and_wait()
                    self.assertEqual(note.read_raw(), raw, f"after run {run + 1}")

    def test_a_minimized_or_maximized_close_keeps_the_normal_frame(self):
        geometry = "7200,4800,2100,3000"
        cases = [
            # how the window is left, the window manager state that shows it
            ("minimized", lambda note: self.x.xdotool("windowminimize", str(note.window)),
             {"_NET_WM_STATE_HIDDEN"}),
            ("maximized", lambda note: self.x.run("wmctrl", "-i", "-r", hex(note.window), "-b",
                                                  "add,maximized_vert,maximized_horz"),
             {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}),
        ]
        for name, leave, states in cases:
            with self.subTest(name):
                raw = data_file_bytes("12,0,0,0", geometry, name)
                note = self.start_note(raw)
                note.wait_active()
                leave(note)
                wait_until(lambda: states <= self.x.state(note.window), what=f"the note to be {name}")
                note.close_and_wait()
                self.assertEqual(note.read_data().geometry, geometry)
                self.assertEqual(note.read_raw(), raw)

    def test_an_autosave_while_maximized_writes_the_normal_frame(self):
        # A note killed after the autosave opens where the user left the normal window, not
        # over the whole screen as a normal window.
        geometry = "7200,4800,2100,3000"
        note = self.start_note(data_file_bytes("12,0,0,0", geometry, "typed"))
        note.wait_active()
        self.x.run("wmctrl", "-i", "-r", hex(note.window), "-b",
                   "add,maximized_vert,maximized_horz")
        maximized = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        wait_until(lambda: maximized <= self.x.state(note.window), what="the note to be maximized")
        # Keys sent while Wine is still taking in the new state can be lost: the note has the
        # keyboard again first.
        note.wait_active()
        note.key("ctrl+End")
        note.type(" on")
        wait_until(lambda: file_text_when_readable(note) == "typed on",
                   what="the typed text in the autosaved file")
        self.assertEqual(note.read_data().geometry, geometry)
        self.assertTrue(maximized <= self.x.state(note.window), "still maximized")
        note.close_and_wait()
        self.assertEqual(note.read_data().geometry, geometry)


if __name__ == "__main__":
    unittest.main()

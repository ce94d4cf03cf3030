"""A note is written at close and comes back at the next start: text, position and size."""

import os
import unittest

from harness import CAPTION, GuiTestCase, settled, twips, wait_until


class FirstStartTest(GuiTestCase):
    def test_first_close_writes_the_design_window(self):
        note = self.make_note()
        self.assertFalse(os.path.exists(note.data_path))
        note.start()
        window = note.wait_window()

        self.assertEqual(self.x.title(window), CAPTION)
        self.assertIn('"vokil"', self.x.wm_class(window))
        # The design's client area, wherever the window manager's frame ends up.
        client = settled(lambda: self.x.client_geometry(window), (153, 117, 452, 275))
        self.assertEqual(client, (153, 117, 452, 275))
        left, right, top, bottom = self.x.frame_extents(window)
        self.assertFalse(os.path.exists(note.data_path), "the data file must not appear before close")

        note.close_and_wait()

        data = note.read_data()
        self.assertFalse(data.bom)
        self.assertEqual(data.settings, "12,0,0,0")
        frame = (153 - left, 117 - top, 452 + left + right, 275 + top + bottom)
        self.assertEqual(data.geometry, f"{twips(frame[2])},{twips(frame[3])},{twips(frame[1])},{twips(frame[0])}")
        if (left, right, top, bottom) == (1, 1, 20, 5):  # openbox's default theme
            self.assertEqual(data.geometry, "6810,4500,1455,2280")
        self.assertEqual(data.quoted, b'""')
        self.assertEqual(data.raw, b'12,0,0,0\r\n' + data.geometry.encode() + b'\r\n""\r\n')


class RestartTest(GuiTestCase):
    def test_text_position_and_size_come_back(self):
        note = self.start_note()
        note.wait_active()
        lines = ['first line, with commas, and "quotes"', "second,line", "", "  fourth  line  "]
        note.type("\n".join(lines))

        # Move and resize the window, as a user dragging its frame would.
        self.x.xdotool("windowmove", str(note.window), "400", "300")
        self.x.xdotool("windowsize", str(note.window), "600", "400")
        wait_until(lambda: self.x.client_geometry(note.window) == (400, 300, 600, 400),
                   what="the window to be moved and resized")
        before = note.frame()
        note.close_and_wait()

        data = note.read_data()
        self.assertEqual(data.settings, "12,0,0,0")
        self.assertEqual(data.text, "\n".join(lines))
        self.assertEqual(
            data.quoted,
            b'"first line, with commas, and ""quotes""\r\nsecond,line\r\n\r\n  fourth  line  "')
        fx, fy, fw, fh = before
        self.assertEqual(data.geometry, f"{twips(fw)},{twips(fh)},{twips(fy)},{twips(fx)}")

        # Second run: the same frame, and the same text (typing at its end extends it).
        note.start()
        note.wait_window()
        self.assertEqual(note.wait_frame(before), before)
        note.wait_active()
        note.key("ctrl+End")
        note.type("!")
        note.close_and_wait()
        again = note.read_data()
        self.assertEqual(again.text, "\n".join(lines) + "!")
        self.assertEqual(again.geometry, data.geometry)


if __name__ == "__main__":
    unittest.main()

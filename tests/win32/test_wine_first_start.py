"""vokil.exe under Wine: the first start without a data file, and typed text in the file."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import CAPTION, GuiTestCase, wait_until  # noqa: E402

# The design's client area, 6780 x 4125 twips at (2295, 1755), in pixels at 96 DPI; Wine's
# GetWindowRect adds its own frame around it (border 4, caption 19), not openbox's.
DESIGN_CLIENT = (153, 117, 452, 275)
DESIGN_FILE = b'12,0,0,0\r\n6900,4530,1410,2235\r\n""\r\n'

# Typed below (\n is Return). Wine reads the keyboard map once, when its first program on this
# desktop starts: the characters the map lacks are put on keys of their own before any note
# starts (the harness puts them on low keycodes, where Wine still has virtual keys to give them).
TYPED = [
    "Buy milk, eggs\nCall Tanaka at 10",
    "会議は十時\n「メモ」",
]


class FirstStartTest(GuiTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.map_characters("".join(TYPED))

    def test_first_start_shows_the_design_window_and_writes_the_design_file(self):
        note = self.start_note()
        self.assertEqual(self.x.title(note.window), CAPTION)
        self.assertEqual(self.x.client_geometry(note.window), DESIGN_CLIENT)
        self.assertNotIn("_NET_WM_STATE_ABOVE", self.x.state(note.window))
        self.assertFalse(os.path.exists(note.data_path), "the data file was written before the close")
        note.close_and_wait()
        self.assertEqual(note.read_raw(), DESIGN_FILE)

    def test_typed_text_is_saved_in_code_page_932_with_crlf(self):
        for text in TYPED:
            with self.subTest(text=text):
                note = self.start_note()
                note.wait_active()
                note.type(text)
                record = b'"' + text.replace("\n", "\r\n").encode("cp932") + b'"\r\n'
                expected = b"12,0,0,0\r\n6900,4530,1410,2235\r\n" + record
                # The keys reach the note through Wine's own queue after xdotool returns: the
                # autosave shows when the last of them is in.
                wait_until(lambda: os.path.exists(note.data_path) and note.read_raw() == expected,
                           what="the typed text in the autosaved file")
                note.close_and_wait()
                self.assertEqual(note.read_raw(), expected)


if __name__ == "__main__":
    unittest.main()

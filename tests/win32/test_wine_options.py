"""vokil.exe under Wine: StayOnTop from the data file, and the typing limit."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import GuiTestCase, data_file_bytes, file_text_when_readable, settled, wait_until  # noqa: E402

ABOVE = "_NET_WM_STATE_ABOVE"
LIMIT = 10000


class StayOnTopTest(GuiTestCase):
    def test_only_stay_on_top_1_keeps_the_note_above_and_the_flags_go_back_as_read(self):
        cases = [
            # record 1, whether the note is above other windows
            ("12,0,1,0", True),
            ("12,0,0,0", False),
            ("12,0,2,0", False),
            ("12,0,-1,0", False),
        ]
        for settings, above in cases:
            with self.subTest(settings=settings):
                raw = data_file_bytes(settings, "6900,4530,1410,2235", "on top")
                note = self.start_note(raw)
                if above:
                    is_above = settled(lambda: ABOVE in self.x.state(note.window), True)
                    self.assertTrue(is_above, f"no {ABOVE}: {self.x.state(note.window)}")
                else:
                    # The topmost placement is made before the first show: once the note is
                    # active, it is there or never.
                    note.wait_active()
                    self.assertNotIn(ABOVE, self.x.state(note.window))
                note.close_and_wait()
                self.assertEqual(note.read_raw(), raw)


class TypingLimitTest(GuiTestCase):
    def test_typing_stops_at_the_limit(self):
        kept = "x" * (LIMIT - 5)
        note = self.start_note(data_file_bytes(text=kept))
        note.wait_active()
        note.key("ctrl+End")
        note.type("abcdefghij")
        # The keys reach the note through Wine's own queue after xdotool returns, and the close
        # comes as a posted message, which goes before queued keys: the note is closed once the
        # autosave shows the keys are in.
        wait_until(lambda: file_text_when_readable(note) == kept + "abcde",
                   what="the typed text up to the limit in the autosaved file")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, kept + "abcde")

    def test_a_longer_text_from_the_file_shows_and_saves_whole(self):
        text = "\n".join(f"{i:05d} 長いメモの行、その{i}" for i in range(900))
        self.assertGreater(len(text), LIMIT + 5000)
        raw = data_file_bytes(text=text)
        note = self.start_note(raw)
        note.close_and_wait()
        self.assertEqual(note.read_raw(), raw)


if __name__ == "__main__":
    unittest.main()

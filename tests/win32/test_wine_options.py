"""vokil.exe under Wine: StayOnTop from the data file, and the typing limit."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import CAPTION, GuiTestCase, data_file_bytes, file_text_when_readable, settled, wait_until  # noqa: E402
from test_japanese import screen_pixels  # noqa: E402

ABOVE = "_NET_WM_STATE_ABOVE"
LIMIT = 10000
GRIN = "\U0001F600"  # two UTF-16 units


def limit_notice(refused, pasted):
    """The typing limit's notice as the note words it."""
    verb = "貼り付けられ" if pasted else "入力でき"
    return f"文字数が上限の{LIMIT}文字に達したため、{refused}文字を{verb}ませんでした。"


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
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.map_characters(GRIN)

    def notice_shown(self, note):
        """Whether the bottom rows of the note's client area show the tool tip's colour, which
        the text and the white page do not have."""
        x, y, w, h = self.x.client_geometry(note.window)
        rows = 6
        pixels = screen_pixels(self.desktop, x, y + h - rows, w, rows)
        tinted = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < r - 15)
        return tinted > len(pixels) // 2

    def wait_notice(self, note, message):
        """Waits for the notice in the caption and in the note itself."""
        title = settled(lambda: self.x.title(note.window), f"{CAPTION} ― {message}")
        self.assertEqual(title, f"{CAPTION} ― {message}")
        wait_until(lambda: self.notice_shown(note), what="the notice in the note")

    def test_an_emoji_goes_in_whole_or_not_at_all(self):
        kept = "x" * (LIMIT - 1)  # room for one unit: half an emoji
        note = self.start_note(data_file_bytes(text=kept))
        note.wait_active()
        self.assertFalse(self.notice_shown(note), "a notice before anything was refused")
        note.key("ctrl+End")
        note.type(GRIN)
        self.wait_notice(note, limit_notice(1, pasted=False))
        note.key("BackSpace")  # room for two units: the whole emoji
        note.type(GRIN)
        wait_until(lambda: file_text_when_readable(note) == kept[:-1] + GRIN,
                   what="the emoji whole in the autosaved file")
        self.assertEqual(self.x.title(note.window), CAPTION, "the next key left the notice")
        note.close_and_wait()
        data = note.read_data()
        self.assertEqual(data.text, kept[:-1] + GRIN)
        self.assertTrue(data.bom, "the emoji was not saved in UTF-8")

    def test_a_paste_keeps_whole_emoji_and_counts_them(self):
        line = GRIN * 20 + "\n"
        kept = line + "x" * (LIMIT - 9 - len(line.encode("utf-16-le")) // 2 - 1)  # room for 9 units
        note = self.start_note(data_file_bytes(text=kept, encoding="utf-8-bom"))
        note.wait_active()
        note.key("ctrl+Home", "shift+End", "ctrl+c", "ctrl+End", "ctrl+v")
        self.wait_notice(note, limit_notice(16, pasted=True))
        wait_until(lambda: file_text_when_readable(note) == kept + GRIN * 4,
                   what="four whole emoji in the autosaved file")
        note.key("ctrl+v")  # one unit left: nothing goes in
        self.wait_notice(note, limit_notice(20, pasted=True))
        note.close_and_wait()
        self.assertEqual(note.read_data().text, kept + GRIN * 4)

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

"""The text area: Japanese text as typed, how it is stored, and the typing limit."""

import unittest

from harness import GuiTestCase, data_file_bytes

LIMIT = 10000  # characters the area takes by typing or pasting; a line break counts as two


class JapaneseTextTest(GuiTestCase):
    CASES = [
        # what is typed, xdotool's delay between characters (None: its default), how the data
        # file holds it. The harness maps characters missing from the keyboard map beforehand.
        ("かなとカタカナ、ｶﾅ～－！（）", None, "cp932"),
        ("漢字の付箋", None, "cp932"),
        ("ひらがな\n漢字", None, "cp932"),
        ("café ñ かな", None, "utf-8-bom"),  # é and ñ are not in code page 932
    ]

    def test_typed_text_is_stored_in_the_right_encoding(self):
        for typed, delay, encoding in self.CASES:
            with self.subTest(text=typed):
                note = self.start_note()
                note.wait_active()
                note.type(typed, delay=delay)
                note.close_and_wait()
                data = note.read_data()
                self.assertEqual(data.text, typed)
                self.assertEqual(data.bom, encoding == "utf-8-bom")
                self.assertEqual(data.raw, data_file_bytes("12,0,0,0", data.geometry, typed, encoding))

    def test_loaded_japanese_text_comes_back_unchanged(self):
        for text, encoding in [("既存の「メモ」～－\n二行目", "cp932"), ("한국어 and 日本語", "utf-8-bom")]:
            with self.subTest(encoding=encoding):
                raw = data_file_bytes("12,0,0,0", "6810,4500,1455,2280", text, encoding)
                note = self.start_note(raw)
                note.close_and_wait()
                self.assertEqual(note.read_raw(), raw)


class LineBreakTest(GuiTestCase):
    def test_return_and_shift_return_both_save_as_cr_lf(self):
        note = self.start_note()
        note.focus()
        note.type("one")
        note.key("Return")
        note.type("two")
        note.key("shift+Return")
        note.type("three")
        note.close_and_wait()
        self.assertEqual(note.read_data().text_crlf, "one\r\ntwo\r\nthree")


class TypingLimitTest(GuiTestCase):
    CASES = [
        # text in the file, what the user does with the caret at its end, text saved.
        # A str is typed (\n presses Return); a tuple is keys pressed.
        ("a" * 9998, ["xyz"], "a" * 9998 + "xy"),
        ("a" * 9998, ["\nx"], "a" * 9998 + "\n"),
        ("a" * 9999, ["\nx"], "a" * 9999 + "x"),  # no room for a line break, room for one more
        ("a" * 4999 + "\n" + "a" * 4998, ["xy"], "a" * 4999 + "\n" + "a" * 4998 + "x"),
        ("a" * 12000, ["q\nr"], "a" * 12000),
        # Typing over a selection replaces it, even at or over the limit.
        ("a" * 10000, [("ctrl+a",), "new"], "new"),
        ("a" * 12000, [("ctrl+a",), "x"], "x"),
        ("a" * 10000, [("shift+Left", "shift+Left"), "xyz"], "a" * 9998 + "xy"),
    ]

    def test_typing_stops_at_the_limit(self):
        for text, actions, expected in self.CASES:
            with self.subTest(length=len(text), actions=actions):
                note = self.start_note(data_file_bytes("12,0,0,0", "6810,4500,1455,2280", text))
                note.wait_active()
                note.key("ctrl+End")
                for action in actions:
                    if isinstance(action, tuple):
                        note.key(*action)
                    else:
                        note.type(action)
                note.close_and_wait()
                self.assertEqual(note.read_data().text, expected)

    def test_over_the_limit_deleting_works_and_nothing_is_cut(self):
        raw = data_file_bytes("12,0,0,0", "6810,4500,1455,2280", "b" + "a" * 11999)
        note = self.start_note(raw)
        note.close_and_wait()
        self.assertEqual(note.read_raw(), raw, "the loaded text was cut")

        note.start()
        note.wait_window()
        note.wait_active()
        note.key("ctrl+End")
        note.key("BackSpace", "BackSpace", "BackSpace")
        note.type("zz")  # still over the limit: nothing arrives
        note.key("ctrl+Home", "Delete")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "a" * 11996)

    PASTE_CASES = [
        # text in the file (all of it copied and pasted at its end, then "z" typed), text saved
        ("b" * 20 + "a" * 9975, "b" * 20 + "a" * 9975 + "bbbbb"),  # room for five
        ("b" * 20 + "a" * 9980, "b" * 20 + "a" * 9980),  # at the limit: nothing goes in
        # Room for one unit: not the kana without its voiced mark, and then "z" fits.
        ("\u304b\u3099" * 10 + "a" * 9979, "\u304b\u3099" * 10 + "a" * 9979 + "z"),
    ]

    def test_paste_stops_at_the_limit(self):
        for original, expected in self.PASTE_CASES:
            with self.subTest(original=original[:4], length=len(original)):
                encoding = "cp932" if original.isascii() else "utf-8-bom"
                note = self.start_note(data_file_bytes("12,0,0,0", "6810,4500,1455,2280", original,
                                                       encoding))
                note.wait_active()
                note.key("ctrl+a", "ctrl+c", "ctrl+End", "ctrl+v")
                note.type("z")
                note.close_and_wait()
                self.assertEqual(note.read_data().text, expected)

if __name__ == "__main__":
    unittest.main()

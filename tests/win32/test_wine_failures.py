"""vokil.exe under Wine: a data file that cannot be read at start, and a save that fails at
close. Wine's message boxes carry the note's caption as their title."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from failed_save import FailedSaveTest  # noqa: E402,F401 (run here on vokil.exe)
from harness import (CAPTION, GuiTestCase, assert_only_the_notes_files,  # noqa: E402
                     data_file_bytes, wait_until)


class BadFileTest(GuiTestCase):
    CASES = [
        # what is wrong, the file's bytes
        ("empty", b""),
        ("ends in record 1", b"12,0,0"),
        ("ends in record 2", b"12,0,0,0\r\n6810,4500"),
        ("a width that is no number", data_file_bytes("12,0,0,0", "wide,4500,1455,2280", "x")),
    ]

    def test_a_bad_file_is_reported_and_left_untouched(self):
        # Return takes the default button, 終了; Escape closes the dialog as 終了 too.
        cases = [(name, raw, "Return") for name, raw in self.CASES] + [("escape", b"", "Escape")]
        for name, raw, key in cases:
            with self.subTest(name):
                note = self.make_note(raw)
                note.start()

                def dialog_and_no_note():
                    self.assertEqual(note.main_windows(), [], "the note window appeared")
                    dialogs = note.dialogs()
                    return dialogs[0] if dialogs else None
                dialog = wait_until(dialog_and_no_note, what="the message box")
                self.assertEqual(self.x.title(dialog), CAPTION)
                wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
                note.key(key)
                self.assertEqual(note.wait_exit(), 1)
                self.assertEqual(note.read_raw(), raw, "the data file was touched")
                assert_only_the_notes_files(note.folder, history=False)


if __name__ == "__main__":
    unittest.main()

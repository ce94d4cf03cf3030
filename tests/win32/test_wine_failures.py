"""vokil.exe under Wine: a data file that cannot be read at start, and a save that fails at
close. Wine's message boxes carry the note's caption as their title."""

import os
import shutil
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import CAPTION, GuiTestCase, data_file_bytes, file_text_when_readable, wait_until  # noqa: E402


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


SAVE_FAILING = " ― 保存できていません"  # after the caption while the note's saves fail


class FailedSaveTest(GuiTestCase):
    def make_read_only(self, note):
        # A data file without write permission is read-only to Windows programs under Wine, and
        # the note never replaces a read-only file: its saves fail. Unlike a folder put in the
        # file's way, the change is no edit of the file that the note would read again meanwhile.
        os.chmod(note.data_path, 0o444)

    def type_and_wait_for_autosave(self, note, typed, text):
        note.type(typed)
        # A close overtakes keys still in Wine's queue, and a dialog takes the ones after it:
        # the autosave shows that the keys are in.
        wait_until(lambda: file_text_when_readable(note) == text,
                   what="the typed text in the autosaved file")

    def type_while_saves_fail(self, note, typed):
        note.type(typed)
        # The autosave of what was typed fails, and the title says so once the keys are in.
        wait_until(lambda: self.x.title(note.window).endswith(SAVE_FAILING),
                   what="the title to say that the autosave failed")

    def test_keep_open_then_close_again_saves(self):
        note = self.start_note()
        note.wait_active()
        self.type_and_wait_for_autosave(note, "precious, text\nsecond line",
                                        "precious, text\nsecond line")
        self.make_read_only(note)
        self.type_while_saves_fail(note, " more")
        dialog = self.close_into_failure(note)
        note.key("Return")  # the default: keep the note open
        wait_until(lambda: not self.x.exists(dialog) or not self.x.mapped(dialog),
                   what="the message box to go away")
        self.assertIsNone(note.process.poll(), "the note quit")
        self.assertTrue(self.x.mapped(note.window))

        os.chmod(note.data_path, 0o644)
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "precious, text\nsecond line more")

    def test_quit_without_saving_leaves_the_file_alone(self):
        note = self.start_note(data_file_bytes(text="old"))
        note.wait_active()
        note.key("ctrl+End")
        self.type_and_wait_for_autosave(note, " new", "old new")
        saved = note.read_raw()
        self.make_read_only(note)
        self.type_while_saves_fail(note, " unsaved")
        self.close_into_failure(note)
        note.key("Tab")  # from the default button to the other one
        note.key("space")
        self.assertEqual(note.wait_exit(), 1)
        self.assertEqual(note.read_raw(), saved, "the read-only data file was written")

if __name__ == "__main__":
    unittest.main()

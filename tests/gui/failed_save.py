"""A save that fails at close, the same scenario for every launcher: the note asks whether to stay
open, keeps the text when it does and saves it at the next close, and ends with 1 without
touching the file when the user quits without saving. test_failures.py runs it on the Linux
program and tests/win32/test_wine_failures.py on vokil.exe under Wine; what differs is in
LAUNCHERS: how saves are made to fail, and how a test knows that typed keys have arrived."""

import os
import shutil
import unittest

from harness import GuiTestCase, data_file_bytes, file_text_when_readable, under_wine, wait_until

SAVE_FAILING = " ― 保存できません"  # after the caption while the note's saves fail


class DirectoryInTheWay:
    """The Linux program: a folder where the data file goes cannot be replaced by a file, even by
    root (who may write a read-only file). Keys typed reach the note before xdotool returns."""

    keep_open_keys = ("Return", "Escape")

    def keys_in(self, test, note, text):
        pass

    def keys_in_while_blocked(self, test, note):
        pass

    def block(self, note):
        """Returns a check that what stands at the file's place was left as it was."""
        if os.path.exists(note.data_path):
            os.rename(note.data_path, note.data_path + ".moved")
        os.mkdir(note.data_path)
        with open(os.path.join(note.data_path, "inside"), "w") as f:
            f.write("keep")

        def untouched(test):
            test.assertTrue(os.path.isdir(note.data_path))
            test.assertEqual(os.listdir(note.data_path), ["inside"])
        return untouched

    def unblock(self, note):
        shutil.rmtree(note.data_path)


class ReadOnlyFile:
    """vokil.exe under Wine: a data file without write permission is read-only to Windows
    programs, and the note never replaces a read-only file. Unlike a folder put in the file's
    way, the change is no edit of the file that the note would read again meanwhile. Wine takes
    X input through a queue of its own, which a close overtakes and a dialog takes keys from: the
    autosave shows that keys are in, and the title once saves fail."""

    keep_open_keys = ("Return",)

    def keys_in(self, test, note, text):
        wait_until(lambda: file_text_when_readable(note) == text,
                   what="the typed text in the autosaved file")

    def keys_in_while_blocked(self, test, note):
        wait_until(lambda: test.x.title(note.window).endswith(SAVE_FAILING),
                   what="the title to say that the autosave failed")

    def block(self, note):
        saved = note.read_raw()
        os.chmod(note.data_path, 0o444)

        def untouched(test):
            test.assertEqual(note.read_raw(), saved, "the read-only data file was written")
        return untouched

    def unblock(self, note):
        os.chmod(note.data_path, 0o644)


LAUNCHERS = {"native": DirectoryInTheWay(), "wine": ReadOnlyFile()}


class FailedSaveTest(GuiTestCase):
    launcher = LAUNCHERS["wine" if under_wine() else "native"]

    def type_then_block(self, note, typed, text, more):
        """Types `typed` (the note's text is then `text`), makes saves fail, types `more`;
        returns the check that the blocked place was left as it was."""
        note.type(typed)
        self.launcher.keys_in(self, note, text)
        untouched = self.launcher.block(note)
        if more:
            note.type(more)
            self.launcher.keys_in_while_blocked(self, note)
        return untouched

    def keep_open(self, note, key):
        dialog = self.close_into_failure(note)
        note.key(key)
        wait_until(lambda: not self.x.exists(dialog) or not self.x.mapped(dialog),
                   what="the message box to go away")
        self.assertIsNone(note.process.poll(), "the note quit")
        self.assertTrue(self.x.mapped(note.window))

    def test_keep_open_then_close_again_saves(self):
        for key in self.launcher.keep_open_keys:
            with self.subTest(key=key):
                note = self.start_note()
                note.wait_active()
                self.type_then_block(note, "precious, text\nsecond line",
                                     "precious, text\nsecond line", " more")
                self.keep_open(note, key)
                self.assertIn("vokil: ", note.stderr())
                self.launcher.unblock(note)
                note.close_and_wait()
                self.assertEqual(note.read_data().text, "precious, text\nsecond line more")

    def test_typing_goes_on_in_the_note_kept_open(self):
        note = self.start_note()
        note.wait_active()
        self.type_then_block(note, "precious", "precious", "")
        self.keep_open(note, self.launcher.keep_open_keys[0])
        # Still the same note: typing goes on where it was.
        self.launcher.unblock(note)
        note.wait_active()
        note.type(" more")
        self.launcher.keys_in(self, note, "precious more")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "precious more")

    def test_close_again_while_still_blocked_asks_again(self):
        note = self.start_note()
        note.wait_active()
        self.type_then_block(note, "twice", "twice", "")
        for attempt in range(2):
            with self.subTest(attempt=attempt + 1):
                self.keep_open(note, self.launcher.keep_open_keys[0])
        self.launcher.unblock(note)
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "twice")

    def test_quit_without_saving_leaves_the_file_alone(self):
        note = self.start_note(data_file_bytes("12,0,0,0", "6810,4500,1455,2280", "old"))
        note.wait_active()
        note.key("ctrl+End")
        untouched = self.type_then_block(note, " new", "old new", " unsaved")
        self.close_into_failure(note)
        note.key("Tab")  # from the default button to the other one
        note.key("space")
        self.assertEqual(note.wait_exit(), 1)
        untouched(self)


if __name__ == "__main__":
    unittest.main()

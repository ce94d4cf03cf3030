"""vokil.exe under Wine: a note whose folder was removed and made again while it runs writes
nothing into the new folder. The claim on Windows is on the file's path, so a start in the new
folder finds the old note and brings it forward until that one ends."""

import os
import shutil
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (CAPTION, GuiTestCase, Note, assert_only_the_notes_files,  # noqa: E402
                     data_file_bytes, file_text_when_readable, wait_until)

SAVE_FAILING = CAPTION + " ― 保存できません"


class FolderReplacedTest(GuiTestCase):
    def test_a_note_whose_folder_was_made_again_writes_nothing_into_the_new_one(self):
        old = self.start_note(data_file_bytes(text="old"))
        old.wait_active()
        old.key("ctrl+End")
        old.type(" typed")
        # The autosave shows that the keys are in before the folder goes.
        wait_until(lambda: file_text_when_readable(old) == "old typed",
                   what="the typed text in the autosaved file")
        folder = old.folder
        shutil.rmtree(folder)
        os.mkdir(folder)
        new_raw = data_file_bytes(text="new folder's note")
        new = Note(self.desktop, self.program, folder)
        self.addCleanup(new.stop)
        new.write_data(new_raw)
        new.start()
        self.assertEqual(new.wait_exit(), 0, "the path is still the old note's")

        old.focus()
        old.wait_active()
        old.type(" more")
        wait_until(lambda: self.x.title(old.window) == SAVE_FAILING, what="the save-failing notice")
        self.assertEqual(new.read_raw(), new_raw)
        self.close_into_failure(old)
        old.key("Tab")  # from the default button, keeping the note open, to quitting
        old.key("space")
        self.assertEqual(old.wait_exit(), 1)
        self.assertEqual(new.read_raw(), new_raw)
        # No history either: neither a version of the old note's text nor of what it typed.
        assert_only_the_notes_files(folder, history=False)

        # Once the old note is gone, the new folder's note starts on its own file.
        new.start()
        new.wait_window()
        new.close_and_wait()
        self.assertEqual(new.read_data().text, "new folder's note")
        # Untouched, the new note wrote back the text it started with, which keeps no version:
        # still no history of the old note's.
        assert_only_the_notes_files(folder, history=False)


if __name__ == "__main__":
    unittest.main()

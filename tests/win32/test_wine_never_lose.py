"""vokil.exe under Wine: a text that the edit control cannot hold whole (a NUL ends what it
shows) is not cut silently; the file's bytes are copied aside before the first write."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (GuiTestCase, assert_only_the_notes_files, kept_copies,  # noqa: E402
                     wait_until)


class NulTest(GuiTestCase):
    def test_a_nul_in_the_text_is_kept_in_a_copy_before_the_first_save(self):
        original = b'12,0,0,0\r\n6810,4500,1455,2280\r\n"before\x00after"\r\n'
        note = self.make_note()
        note.write_data(original)
        note.start()
        note.wait_window()
        note.wait_active()
        note.key("ctrl+End")
        note.type(" typed")
        # Wine's input queue: the autosave shows when the keys are in.
        wait_until(lambda: note.read_data().text == "before typed",
                   what="the typed keys in the autosaved file")
        note.close_and_wait()
        self.assertEqual(kept_copies(note, "original"), [original],
                         "the file's bytes were not kept aside")
        assert_only_the_notes_files(note.folder, machine=note.machine())


if __name__ == "__main__":
    unittest.main()

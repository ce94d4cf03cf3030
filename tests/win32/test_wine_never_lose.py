"""vokil.exe under Wine: a text that the edit control cannot hold whole (a NUL ends what it
shows) is not cut silently; the file's bytes are copied aside before the first write."""

import glob
import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import GuiTestCase, wait_until  # noqa: E402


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
        copies = glob.glob(glob.escape(note.data_path) + ".original-*")
        self.assertEqual(len(copies), 1, "the file's bytes were not kept aside")
        with open(copies[0], "rb") as f:
            self.assertEqual(f.read(), original)


if __name__ == "__main__":
    unittest.main()

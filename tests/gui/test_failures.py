"""What the user sees when the data file cannot be read at start or written at close."""

import os
import unittest

from failed_save import FailedSaveTest  # noqa: F401 (run here on the Linux program)
from harness import (CAPTION, GuiTestCase, assert_only_the_notes_files, data_file_bytes,
                     kept_copies, wait_until)


class CorruptFileTest(GuiTestCase):
    CASES = [
        # bytes of the data file, the field the failure names
        (data_file_bytes("12,0,0,0", "wide,4500,1455,2280", "x"), "Width"),
        (data_file_bytes("12,0,0,0", "6810,4500,1455,left", "x"), "Left"),
        (data_file_bytes("big,0,0,0", "6810,4500,1455,2280", "x"), "FontSize"),
        (data_file_bytes("12,0,0,99999", "6810,4500,1455,2280", "x"), "CornerFocus"),
        (b"12,0,0,0\r\n6810,4500\r\n", "Top"),
        (b"", "FontSize"),
    ]

    def test_corrupt_file_is_reported_and_left_alone(self):
        for raw, field in self.CASES:
            with self.subTest(field=field):
                note = self.make_note(raw)
                note.start()

                def dialog_and_no_note():
                    self.assertEqual(note.main_windows(), [], "the note window appeared")
                    dialogs = [w for w in note.dialogs() if self.x.frame_extents(w) is not None]
                    return dialogs[0] if dialogs else None
                dialog = wait_until(dialog_and_no_note, what="the message box")
                self.assertEqual(self.x.title(dialog), CAPTION)
                wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")

                note.key("Return")
                def exited_without_a_note():
                    self.assertEqual(note.main_windows(), [], "the note window appeared")
                    return note.process.poll() is not None
                wait_until(exited_without_a_note, what="the program to exit")
                self.assertEqual(note.process.returncode, 1)
                self.assertEqual(note.read_raw(), raw, "the data file was touched")
                lines = [line for line in note.stderr().splitlines() if line.startswith("vokil: ")]
                self.assertTrue(lines, f"no failure on stderr: {note.stderr()!r}")
                self.assertIn(field, lines[0])
                self.assertIn(note.data_path, lines[0])


    def test_a_bad_file_can_be_moved_aside_to_start_afresh(self):
        raw = data_file_bytes("12,0,0,0", "wide,4500,1455,2280", "old")
        note = self.make_note(raw)
        note.start()
        dialog = note.wait_dialog()
        wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
        note.key("Tab")  # from the default button, 終了, to the other one
        note.key("space")
        # A second message says where the old file went; the note then starts from its design.
        wait_until(lambda: not self.x.exists(dialog) or not self.x.mapped(dialog),
                   what="the first message box to go away")
        info = note.wait_dialog()
        wait_until(lambda: self.x.active_window() == info, what="the second message box")
        self.assertEqual(kept_copies(note, "unreadable"), [raw])
        assert_only_the_notes_files(note.folder, machine=note.machine(), data_file=False)
        note.key("Return")
        note.wait_window()
        self.assertEqual(note.wait_frame((152, 97, 454, 300)), (152, 97, 454, 300))
        note.wait_active()
        note.type("afresh")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "afresh")
        self.assertEqual(kept_copies(note, "unreadable"), [raw])
        assert_only_the_notes_files(note.folder, machine=note.machine())

    def test_unreadable_file_is_reported(self):
        note = self.make_note()
        os.mkdir(note.data_path)
        note.start()
        dialog = note.wait_dialog()
        self.assertEqual(note.main_windows(), [])
        wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
        note.key("Return")
        self.assertEqual(note.wait_exit(), 1)
        self.assertTrue(os.path.isdir(note.data_path))
        self.assertIn("vokil: ", note.stderr())
        self.assertIn(note.data_path, note.stderr())


if __name__ == "__main__":
    unittest.main()

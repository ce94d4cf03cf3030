"""vokil.exe under Wine: the note's place is decided once, at the start. After an autosave and
after an edit made elsewhere, the idle note makes and removes no entry in its folder (no file
made to find out where to save), which a sync tool or a USB stick would see for ever, nor in its
history."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (GuiTestCase, data_file_bytes, file_text_when_readable,  # noqa: E402
                     history_files, history_folder, versions, wait_for_versions,
                     wait_until)
from test_note_place import QUIET, FolderWatch  # noqa: E402


class IdleFolderTest(GuiTestCase):
    def assert_quiet(self, note, when):
        watch = FolderWatch([note.folder, history_folder(note.data_path)])
        try:
            entries = watch.entries_for(QUIET)
        finally:
            watch.close()
        self.assertEqual(entries, [], f"the idle note changed its folder {when}")

    def test_the_idle_note_leaves_its_folder_alone(self):
        note = self.start_note(data_file_bytes(text="idle"))
        note.wait_active()
        note.key("ctrl+End")
        note.type(" typed")
        # Wine's input queue: the autosave shows when the keys are in.
        wait_until(lambda: file_text_when_readable(note) == "idle typed", what="the autosave")
        # The first write kept the text the note started with in its history.
        self.assertEqual(wait_for_versions(note, ["idle"]), ["idle"], history_files(note))
        self.assert_quiet(note, "after an autosave")

        with open(note.data_path + ".editing", "wb") as f:
            f.write(data_file_bytes(settings="12,0,1,0", text="rewritten elsewhere"))
        os.rename(note.data_path + ".editing", note.data_path)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.x.state(note.window),
                   what="the note to take the edit in")
        # The text the edit replaced is kept as a version as the note takes the edit in (an
        # edit that only added lines would keep none: nothing of the note's would go).
        wait_for_versions(note, ["idle", "idle typed"])
        self.assert_quiet(note, "after an edit made elsewhere")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "rewritten elsewhere")
        self.assertEqual(versions(note), ["idle", "idle typed"], history_files(note))


if __name__ == "__main__":
    unittest.main()

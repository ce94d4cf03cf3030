"""vokil.exe under Wine: the menu's settings entry starts the system's Notepad (not a notepad.exe
that lies beside the program) on the note's data file, given as one quoted path, so that a folder
with spaces in its name opens that very file.

Wine's own notepad takes the rest of its command line as one file name, quoted or not, so it
would open the right file either way: the test's prefix holds a stand-in (notepad_stand_in.exe,
VOKIL_NOTEPAD_STAND_IN) as the system folder's notepad.exe, which records the command line the
note started it with."""

import os
import shutil
import sys
import tempfile

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (WINE_ENV, GuiTestCase, Note, data_file_bytes,  # noqa: E402
                     file_text_when_readable, wait_until, windows_path)

ENTRIES_AFTER_IT = 2  # 設定を編集 and the one below it: the menu's last two


class SettingsEntryTest(GuiTestCase):
    @classmethod
    def setUpClass(cls):
        stand_in = os.environ.get("VOKIL_NOTEPAD_STAND_IN")
        if not stand_in or not os.path.isfile(stand_in):
            raise unittest.SkipTest("VOKIL_NOTEPAD_STAND_IN is not set to notepad_stand_in.exe")
        super().setUpClass()
        cls.system_folder = os.path.join(cls.desktop.wine.path, "drive_c", "windows", "system32")
        notepad = os.path.join(cls.system_folder, "notepad.exe")
        # The prefix's files are hard links to the template's: the link goes, a new file comes.
        os.remove(notepad)
        shutil.copyfile(stand_in, notepad)

    @staticmethod
    def record(folder):
        """What a stand-in in `folder` recorded, or None."""
        try:
            with open(os.path.join(folder, "notepad-command-line.txt"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def test_notepad_gets_the_data_file_as_one_quoted_path(self):
        folder = tempfile.mkdtemp(prefix="my notes ", dir=self.folder)
        note = Note(self.desktop, self.program, folder)
        self.addCleanup(note.stop)
        note.write_data(data_file_bytes(text="settings"))
        # A program found by its bare name would be the one in the program's own folder first.
        shutil.copyfile(os.environ["VOKIL_NOTEPAD_STAND_IN"], os.path.join(folder, "notepad.exe"))
        # Wine prefers its builtin notepad to a file in the system folder unless told otherwise;
        # the note's child process inherits the note's environment.
        note.start(env={"WINEDLLOVERRIDES": WINE_ENV["WINEDLLOVERRIDES"] + ";notepad.exe=n"})
        note.wait_window()
        note.wait_active()
        # The menu as the Menu key opens it; Up from the bottom to the entry, Return picks it.
        note.key("Menu")
        note.key(*["Up"] * ENTRIES_AFTER_IT, "Return")
        line = wait_until(lambda: self.record(self.system_folder) or self.record(folder),
                          what="the stand-in's record of its command line")
        self.assertIsNone(self.record(folder), "the notepad.exe beside the program was started")
        program, _, arguments = line.partition(" ")
        self.assertEqual(program.strip('"').lower(), "notepad.exe", line)
        self.assertEqual(arguments, f'"{windows_path(note.data_path)}"', line)
        self.assertEqual(file_text_when_readable(note), "settings")
        note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

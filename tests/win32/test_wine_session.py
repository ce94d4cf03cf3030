"""vokil.exe under Wine: the end of the session saves, and a second start on the same data file
leaves the one note."""

import os
import pwd
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (CAPTION, GuiTestCase, data_file_bytes, file_text_when_readable,  # noqa: E402
                     holds_throughout, wait_until)


class EndSessionTest(GuiTestCase):
    def test_the_end_of_the_session_saves_the_note(self):
        note = self.start_note(data_file_bytes(text="before"))
        note.wait_active()
        note.key("ctrl+End")
        note.type(", after")
        # The keys reach the note through Wine's own queue after xdotool returns, and the end
        # of the session comes as sent messages, which go before queued keys: the end is asked
        # for once the autosave shows the keys are in. The autosaved file is then taken away,
        # so that what is found afterwards is the end of the session's own save.
        wait_until(lambda: file_text_when_readable(note) == "before, after",
                   what="the typed text in the autosaved file")
        os.remove(note.data_path)
        # wineboot -e sends every window of the prefix WM_QUERYENDSESSION, then WM_ENDSESSION.
        self.assertEqual(self.desktop.run_windows_program("wineboot", "-e"), 0)
        wait_until(lambda: file_text_when_readable(note) == "before, after",
                   what="the note's text in its data file")
        note.wait_exit()
        self.assertEqual(note.read_data().settings, "12,0,0,0")


class EndSessionWhileSavesFailTest(GuiTestCase):
    def test_the_end_is_held_while_the_text_cannot_be_saved(self):
        note = self.start_note(data_file_bytes(text="before"))
        note.wait_active()
        os.chmod(note.data_path, 0o444)  # read-only to Windows programs: every save fails
        note.key("ctrl+End")
        note.type(", unsaved")
        wait_until(lambda: self.x.title(note.window).endswith(" ― 保存できません"),
                   what="the title to say that the autosave failed")
        user = pwd.getpwuid(os.getuid()).pw_name  # Wine names the user's folder after it
        folder = os.path.join(self.desktop.wine.path, "drive_c", "users", user, "AppData",
                              "Local", "vokil", "emergency")
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        self.desktop.run_windows_program("wineboot", "-e")
        # The note holds the end (Windows shows why and lets the user cancel it) and goes on,
        # its text also kept in an emergency copy in the user's data folder.
        copies = wait_until(lambda: os.path.isdir(folder) and sorted(set(os.listdir(folder)) - before),
                            what="an emergency copy")
        self.assertEqual(len(copies), 1, copies)
        with open(os.path.join(folder, copies[0]), "rb") as f:
            self.assertEqual(f.read(), data_file_bytes(text="before, unsaved"))
        self.assertTrue(holds_throughout(lambda: note.process.poll() is None, 1.0),
                        "the note ended with its text unsaved")
        self.assertEqual(note.read_data().text, "before")
        os.chmod(note.data_path, 0o644)
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "before, unsaved")


class SecondStartTest(GuiTestCase):
    def test_a_second_start_exits_and_leaves_one_note(self):
        raw = data_file_bytes(text="the one note")
        first = self.start_note(raw)
        first.wait_active()
        before = os.stat(first.data_path)

        second = self.make_note()
        second.folder, second.program, second.data_path = first.folder, first.program, first.data_path
        second.start()
        self.assertEqual(second.wait_exit(), 0)
        notes = [w for w in self.x.xdotool("search", "--name", f"^{CAPTION}$", check=False).split()
                 if self.x.mapped(int(w))]
        self.assertEqual([int(w) for w in notes], [first.window])
        after = os.stat(first.data_path)
        self.assertEqual((after.st_mtime_ns, after.st_ino), (before.st_mtime_ns, before.st_ino))

        # The first note is still the one that saves.
        first.close_and_wait()
        self.assertEqual(first.read_raw(), raw)
        self.assertGreater(os.stat(first.data_path).st_mtime_ns, before.st_mtime_ns)


if __name__ == "__main__":
    unittest.main()

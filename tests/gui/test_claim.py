"""One note per folder of data files: a note whose data file is another file in a folder that
a running note holds is refused and says why, and a note whose folder was removed and made
again under it writes nothing into the new folder."""

import fcntl
import os
import shutil
import unittest

from harness import (CAPTION, GuiTestCase, Note, assert_only_the_notes_files, data_file_bytes,
                     history_files, versions, wait_until)

SAVE_FAILING = CAPTION + " ― 保存できません"

# The status a note ends with when it cannot start.
REFUSED_STATUS = 1

NOBODY = 65534


class FolderHeldTest(GuiTestCase):
    def test_another_file_in_a_held_folder_is_refused_and_says_which_note_holds_it(self):
        raw = data_file_bytes(text="the first note")
        first = self.start_note(raw)
        other_file = os.path.join(first.folder, "other.dat")
        other_raw = data_file_bytes(text="another file")
        with open(other_file, "wb") as f:
            f.write(other_raw)

        # A second copy of the program, in a folder of its own, whose vokil.dat leads to another
        # file in the first note's folder.
        second = self.make_note()
        os.symlink(other_file, second.data_path)
        second.start()
        dialog = second.wait_dialog()
        self.assertEqual(self.x.title(dialog), CAPTION)
        self.assertEqual(second.main_windows(), [], "the refused note showed its window")
        wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
        second.key("Return")
        self.assertEqual(second.wait_exit(), REFUSED_STATUS, second.stderr())

        lines = [line for line in second.stderr().splitlines() if line.startswith("vokil: ")]
        self.assertEqual(len(lines), 1, second.stderr())
        self.assertIn(first.folder, lines[0])
        self.assertIn(first.data_path, lines[0])
        self.assertIn(f"process {first.process.pid}", lines[0])
        # Nothing was touched, and the first note goes on as before.
        with open(other_file, "rb") as f:
            self.assertEqual(f.read(), other_raw)
        self.assertEqual(first.read_raw(), raw)
        self.assertEqual(first.main_windows(), [first.window])
        first.focus()
        first.key("ctrl+End")
        first.type(", still")
        first.close_and_wait()
        self.assertEqual(first.read_data().text, "the first note, still")

    def test_a_folder_locked_by_something_else_names_the_process_that_holds_it(self):
        note = self.make_note(data_file_bytes(text="untouched"))
        # Another program holds the folder's lock and says nothing on the note's channels:
        # the kernel's list of locks still tells which process it is.
        folder = os.open(note.folder, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        fcntl.flock(folder, fcntl.LOCK_EX)
        note.start()
        note.wait_dialog()
        note.key("Return")
        self.assertEqual(note.wait_exit(), REFUSED_STATUS, note.stderr())
        self.assertIn(f"{note.folder} is held by another running note (process {os.getpid()})",
                      note.stderr())
        self.assertEqual(note.read_data().text, "untouched")


class OtherUserTest(GuiTestCase):
    def test_a_start_on_the_file_another_users_note_holds_ends_and_touches_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to start the first note as another user")
        raw = data_file_bytes(text="nobody's note")
        first = self.make_note(raw)
        # The first note runs as nobody, in a folder of nobody's.
        path = os.path.dirname(first.folder)
        while path not in ("/", ""):
            os.chmod(path, os.stat(path).st_mode | 0o005)
            path = os.path.dirname(path)
        for owned in (first.folder, first.data_path):
            os.chown(owned, NOBODY, NOBODY)
        runtime = os.path.join(self.folder, "runtime-nobody")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, NOBODY, NOBODY)

        def become_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

        first.start(become_nobody, env={"XDG_RUNTIME_DIR": runtime, "HOME": runtime})
        first.wait_window()
        before = os.stat(first.data_path)

        # This user's start on the same file cannot ask nobody's note to come forward, and must
        # not open the file a second time: it ends at once, as a second start of one's own does.
        second = self.make_note()
        second.folder, second.program = first.folder, first.program
        second.data_path = first.data_path
        second.start()
        self.assertEqual(second.wait_exit(), 0, second.stderr())
        after = os.stat(first.data_path)
        self.assertEqual((after.st_mtime_ns, after.st_ino), (before.st_mtime_ns, before.st_ino))

        first.focus()
        first.key("ctrl+End")
        first.type(", kept")
        first.close_and_wait()
        self.assertEqual(first.read_data().text, "nobody's note, kept")


class FolderReplacedTest(GuiTestCase):
    def test_a_note_whose_folder_was_made_again_writes_nothing_into_the_new_one(self):
        old = self.start_note(data_file_bytes(text="old folder's note"))
        folder = old.folder
        # What `rm -rf build` and a rebuild do to a running note's folder.
        shutil.rmtree(folder)
        os.mkdir(folder)
        new_raw = data_file_bytes(text="new folder's note")
        new = Note(self.desktop, self.program, folder)
        self.addCleanup(new.stop)
        new.write_data(new_raw)
        new.start()
        new.wait_window()

        old.focus()
        old.key("ctrl+End")
        old.type(" typed after")
        # The autosave is refused, and the title says that the note is not saved.
        wait_until(lambda: self.x.title(old.window) == SAVE_FAILING, what="the save-failing notice")
        self.assertIn("removed or replaced", old.stderr())
        self.assertEqual(new.read_raw(), new_raw)

        # The close is refused too, and asks; leaving without saving writes nothing either.
        dialog = self.close_into_failure(old)
        old.key("Tab")  # from the default button, keeping the note open, to quitting
        old.key("space")
        self.assertEqual(old.wait_exit(), 1, old.stderr())
        self.assertEqual(new.read_raw(), new_raw)
        # No history either: neither a version of the old note's text nor of what it typed.
        assert_only_the_notes_files(folder, history=False)

        new.focus()
        new.key("ctrl+End")
        new.type(", its own")
        new.close_and_wait()
        self.assertEqual(new.read_data().text, "new folder's note, its own")
        # The new folder's history is the new note's alone: the text it started with.
        assert_only_the_notes_files(folder, machine=new.machine())
        self.assertEqual(versions(new), ["new folder's note"])
        self.assertEqual([f for f in history_files(new) if f.is_copy], [])


if __name__ == "__main__":
    unittest.main()

"""What someone else wrote into the data file while the note runs is never lost to the note's
next write: an edit that does not read is copied aside before the first write over it, an edit
that came just before a save is taken in first, and an old copy put back over the file leaves
what was typed in this run in a copy of its own."""

import ctypes
import os
import shutil
import subprocess
import time
import unittest

from harness import (GuiTestCase, assert_only_the_notes_files, data_file_bytes,
                     file_text_when_readable, follow_with_strace, kept_copies, versions,
                     wait_until)


def edit(note, raw):
    """Writes the data file as an editor does: a new file renamed over the old one."""
    temporary = note.data_path + ".editing"
    with open(temporary, "wb") as f:
        f.write(raw)
    os.rename(temporary, note.data_path)


def without_file_watches():
    """Runs the note in a user namespace of its own whose inotify watches are used up, as on a
    desktop where other programs took them all."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x10000000) != 0:  # CLONE_NEWUSER
        raise OSError(ctypes.get_errno(), "unshare")
    for name, text in (("setgroups", "deny"), ("uid_map", "0 0 1"), ("gid_map", "0 0 1")):
        with open(f"/proc/self/{name}", "w") as f:
            f.write(text)
    with open("/proc/sys/user/max_inotify_watches", "w") as f:
        f.write("0")


class EditsKeptTest(GuiTestCase):
    def test_a_bad_edit_is_copied_aside_before_the_note_writes_over_it(self):
        note = self.start_note(data_file_bytes(text="old"))
        note.wait_active()
        bad = '16,0,x,0\r\n6810,4500,1455,2280\r\n"ファイル側で書き足した一行"\r\n'.encode("cp932")
        edit(note, bad)
        wait_until(lambda: "vokil.dat を読み込めません" in (self.x.title(note.window) or ""),
                   what="the caption to say that the edit does not read")
        note.key("ctrl+End")
        note.type("!")
        wait_until(lambda: note.read_raw() != bad, what="the autosave after the key")
        self.assertEqual(kept_copies(note, "unreadable"), [bad])
        self.assertEqual(note.read_data().text, "old!")
        note.close_and_wait()
        self.assertEqual(kept_copies(note, "unreadable"), [bad], "copied more than once")
        assert_only_the_notes_files(note.folder, machine=note.machine())

    def test_an_edit_just_before_the_close_is_not_written_over(self):
        note = self.start_note(data_file_bytes(text="old"))
        note.wait_active()
        note.key("ctrl+End")
        note.type(" typed")
        wait_until(lambda: note.read_data().text == "old typed", what="the autosave")
        note.type(" more")
        # Written in place and closed at once, within the watch's quiet wait.
        edited = data_file_bytes(text="edited just now")
        with open(note.data_path, "wb") as f:
            f.write(edited)
        note.close_and_wait()
        # Both changed the one line: both versions, the note's first, and the edit kept aside.
        self.assertEqual(note.read_data().text, "old typed more\nedited just now")
        self.assertEqual(kept_copies(note, "edited"), [edited])
        assert_only_the_notes_files(note.folder, machine=note.machine())

    def test_the_notes_own_saves_are_not_read_back(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        note = self.make_note()
        note.write_data(data_file_bytes(text="x"))
        # Written a while ago: the stamp the note takes of it at the start is one it trusts.
        past = time.time() - 10
        os.utime(note.data_path, (past, past))
        note.start()
        note.wait_window()
        note.wait_active()
        log = os.path.join(self.desktop.root, "opens.log")
        tracer = follow_with_strace(self, note.process.pid, log, "-e", "trace=open,openat")
        # Each save's own change of the folder comes back to the note from its watch; the next
        # key's autosave shows that the note has dealt with it.
        for typed in ("xa", "xab", "xabc"):
            note.key("ctrl+End")
            note.type(typed[-1])
            wait_until(lambda: note.read_data().text == typed, what="the autosave of " + typed)
        note.close_and_wait()
        tracer.wait(timeout=20)
        with open(log) as f:
            reads = [line for line in f if f'"{note.data_path}"' in line and "O_RDONLY" in line]
        self.assertEqual(reads, [], "the note read back a file it had written itself")
        # Nor did it read the file for the version of the text it started with, taken before
        # its first write.
        self.assertEqual(versions(note), ["x"])

    def test_without_a_watch_the_note_still_takes_an_edit(self):
        note = self.make_note()
        note.write_data(data_file_bytes(text="old"))
        note.start(preexec_fn=without_file_watches)
        note.wait_window()
        note.wait_active()
        wait_until(lambda: "inotify_add_watch" in note.stderr(),
                   what="the system to refuse the note its file watch")
        edit(note, data_file_bytes(text="edited with no watch"))
        # The user comes back to the note a few seconds later: the note has looked at the file
        # by itself meanwhile, so the key goes after the edit, not into the old text.
        time.sleep(3)
        note.key("ctrl+End")
        note.type("!")
        wait_until(lambda: note.read_data().text == "edited with no watch!",
                   what="the key after the edited text in the autosave")
        note.close_and_wait()
        self.assertEqual(kept_copies(note, "edited"), [])
        assert_only_the_notes_files(note.folder, machine=note.machine())

    def test_an_old_copy_put_back_is_taken_and_the_typed_text_kept_aside(self):
        old = data_file_bytes(text="monday")
        note = self.start_note(old)
        note.wait_active()
        note.key("ctrl+End")
        note.type(", tuesday")
        wait_until(lambda: note.read_data().text == "monday, tuesday", what="the autosave")
        typed = note.read_raw()
        edit(note, old)  # a backup restored over the note's file
        wait_until(lambda: kept_copies(note, "typed") == [typed],
                   what="the typed text to be kept aside")
        note.key("ctrl+End")
        note.type("!")  # after the text the note took in
        wait_until(lambda: file_text_when_readable(note) == "monday!", what="the next autosave")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "monday!")
        self.assertEqual(kept_copies(note, "typed"), [typed])
        assert_only_the_notes_files(note.folder, machine=note.machine())

if __name__ == "__main__":
    unittest.main()

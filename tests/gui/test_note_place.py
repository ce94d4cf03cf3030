"""Where the note lives is decided once, when it starts: beside the program when its folder takes
new files, else in the user's data folder. An idle note then touches neither folder (no file made
or removed to find out where to save, which a sync tool or a USB stick would see for ever), and a
folder whose access changes while the note runs never moves the note to another file: its saves
fail and say why, naming the folder, until the folder takes them again, and nothing typed is lost.
"""

import ctypes
import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from harness import (GuiTestCase, assert_only_the_notes_files, data_file_bytes,
                     file_text_when_readable, follow_with_strace, history_files,
                     history_folder, versions, wait_for_versions, wait_until)

NOBODY = 65534
SAVE_FAILING = " ― 保存できません"
# How long the idle note is watched: many times the 300 ms quiet wait after a change.
QUIET = 5.0


class FolderWatch:
    """The entries made, removed or renamed in some folders, as inotify tells of them."""

    IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE = 0x40, 0x80, 0x100, 0x200

    def __init__(self, folders):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.IN_MOVED_FROM | self.IN_MOVED_TO | self.IN_CREATE | self.IN_DELETE
        for folder in folders:
            if self.libc.inotify_add_watch(self.fd, os.fsencode(folder), mask) < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)

    def entries_for(self, seconds):
        """The names of the entries changed in the next `seconds` (the idle time is the test)."""
        names = []
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if not select.select([self.fd], [], [], left)[0]:
                continue
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0")
                names.append(os.fsdecode(name))
                at += 16 + length
        return names

    def close(self):
        os.close(self.fd)


def readable_to_all(path):
    """Lets another user walk to `path` (and read it)."""
    while path not in ("/", ""):
        os.chmod(path, os.stat(path).st_mode | 0o005)
        path = os.path.dirname(path)


class PlaceTestCase(GuiTestCase):
    def run_as_nobody(self, note):
        """Has `note` run as nobody, with a home and data folder of nobody's own; returns the
        folder where an installed note keeps its file."""
        if os.geteuid() != 0:
            self.skipTest("needs root to start the note as another user")
        readable_to_all(note.folder)
        home = tempfile.mkdtemp(prefix="home-of-nobody-", dir=self.desktop.root)
        os.chown(home, NOBODY, NOBODY)
        data_home = os.path.join(home, "data")
        self.nobody_env = {"XDG_RUNTIME_DIR": home, "HOME": home, "XDG_DATA_HOME": data_home}
        return os.path.join(data_home, "vokil")

    def start_as_nobody(self, note):
        note.start(become_nobody, env=self.nobody_env)
        note.wait_window()

    def title(self, note):
        return self.x.title(note.window) or ""


def become_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class IdleFolderTest(PlaceTestCase):
    def check_idle(self, note, folders):
        """After an autosave and after an edit made elsewhere, the idle note makes and removes
        no entry in its folders and makes no file call on them."""
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        note.focus()
        note.key("ctrl+End")
        note.type(" typed")
        wait_until(lambda: file_text_when_readable(note) == "idle typed", what="the autosave")
        # The first write kept the text the note started with in its history, which stays as
        # still as the note's folders.
        self.assertEqual(wait_for_versions(note, ["idle"]), ["idle"], history_files(note))
        folders = folders + [history_folder(note.data_path)]
        self.assert_idle(note, folders, "after an autosave")

        # An edit made elsewhere, as an editor saves: a new file renamed over the note's, its line
        # rewritten. Its option puts the note on top, which shows that the note took it in.
        path = note.data_path
        with open(path + ".editing", "wb") as f:
            f.write(data_file_bytes(settings="12,0,1,0", text="rewritten elsewhere"))
        owner = os.stat(path)
        os.chown(path + ".editing", owner.st_uid, owner.st_gid)  # the note's user edits it
        os.rename(path + ".editing", path)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.x.state(note.window),
                   what="the note to take the edit in")
        # The text the edit replaced is kept as a version as the note takes the edit in (an
        # edit that only added lines would keep none: nothing of the note's would go).
        wait_for_versions(note, ["idle", "idle typed"])
        self.assert_idle(note, folders, "after an edit made elsewhere")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "rewritten elsewhere")
        self.assertEqual(versions(note), ["idle", "idle typed"], history_files(note))

    def assert_idle(self, note, folders, when):
        """For QUIET seconds: no entry made or removed in `folders`, and past the first two, in
        which the note looks once at the change its own save or the edit made (a stamp and the
        folder's list, for conflict copies), no file call on them at all."""
        log = os.path.join(self.desktop.root, f"idle-{id(note)}-{time.monotonic_ns()}.log")
        tracer = follow_with_strace(self, note.process.pid, log, "-ttt", "-e", "trace=%file")
        settled_at = time.time() + 2.0
        watch = FolderWatch(folders)
        try:
            entries = watch.entries_for(QUIET)
        finally:
            watch.close()
            tracer.terminate()
            tracer.wait(timeout=20)
        self.assertEqual(entries, [], f"the idle note changed its folders {when}")
        with open(log) as f:
            calls = [line.strip() for line in f
                     if any(folder in line for folder in folders)
                     and float(line.split()[1]) > settled_at]
        self.maxDiff = None
        self.assertEqual(calls, [], f"the idle note kept looking into its folders {when}")

    def test_a_note_beside_the_program(self):
        note = self.start_note(data_file_bytes(text="idle"))
        self.check_idle(note, [note.folder])

    def test_an_installed_note(self):
        note = self.make_note(data_file_bytes(text="idle"))
        data_folder = self.run_as_nobody(note)
        os.chmod(note.folder, 0o555)  # the program's folder takes no files from nobody
        self.addCleanup(os.chmod, note.folder, 0o755)
        self.start_as_nobody(note)
        # The note that came with the program is the user's first, in the data folder.
        wait_until(lambda: os.path.exists(os.path.join(data_folder, "vokil.dat")),
                   what="the note in the data folder")
        note.data_path = os.path.join(data_folder, "vokil.dat")
        self.check_idle(note, [note.folder, data_folder])


class FolderAccessTest(PlaceTestCase):
    def type_and_wait(self, note, typed, text):
        note.key("ctrl+End")
        note.type(typed)
        wait_until(lambda: file_text_when_readable(note) == text, what=f"the save of {text!r}")

    def test_a_program_folder_made_read_only_and_writable_again(self):
        note = self.make_note(data_file_bytes(text="start"))
        data_folder = self.run_as_nobody(note)
        os.chown(note.folder, NOBODY, NOBODY)
        os.chown(note.data_path, NOBODY, NOBODY)
        self.start_as_nobody(note)
        note.focus()
        self.type_and_wait(note, " one", "start one")

        os.chmod(note.folder, 0o555)
        self.addCleanup(os.chmod, note.folder, 0o755)
        note.key("ctrl+End")
        note.type(" two")
        wait_until(lambda: SAVE_FAILING in self.title(note), what="the title to say saves fail")
        self.assertIn(note.folder, note.stderr(), "the failure names another folder")
        self.assertFalse(os.path.exists(data_folder), "the note moved to the data folder")
        self.assertEqual(note.read_data().text, "start one")

        os.chmod(note.folder, 0o755)
        wait_until(lambda: file_text_when_readable(note) == "start one two",
                   what="the retry to save what was typed")
        wait_until(lambda: SAVE_FAILING not in self.title(note), what="the title's notice to go")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "start one two")
        assert_only_the_notes_files(note.folder, machine=note.machine())
        self.assertFalse(os.path.exists(data_folder), "a second note file appeared")

    def test_an_installed_note_whose_program_folder_becomes_writable(self):
        note = self.make_note()
        data_folder = self.run_as_nobody(note)
        os.chmod(note.folder, 0o555)
        self.addCleanup(os.chmod, note.folder, 0o755)
        self.start_as_nobody(note)
        note.data_path = os.path.join(data_folder, "vokil.dat")
        note.focus()
        self.type_and_wait(note, "installed", "installed")

        os.chown(note.folder, NOBODY, NOBODY)
        os.chmod(note.folder, 0o755)
        self.type_and_wait(note, " and on", "installed and on")
        self.assertNotIn(SAVE_FAILING, self.title(note))
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "installed and on")
        self.assertEqual(os.listdir(note.folder), ["vokil"], "a second note file appeared")


if __name__ == "__main__":
    unittest.main()

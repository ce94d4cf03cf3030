"""The note is never lost however its run ends: steady typing reaches the disk, a desktop that
goes away still gets the note written, one data file never has two notes whatever the
environment, and no broken standard error ends a note unsaved."""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import DEADLINE, Desktop, GuiTestCase, Note, data_file_bytes, file_text_when_readable, holds_throughout, wait_until


def pace_until(moment):
    """Waits for a moment on the monotonic clock: the user's pace is the scenario here."""
    time.sleep(max(0.0, moment - time.monotonic()))


def launch(note, env, stderr=None, preexec_fn=None):
    """Starts the note's program with its own environment; stderr is a file descriptor, or a
    file in the desktop's folder. The note is then driven through the harness as usual."""
    note.runs += 1
    note.stderr_path = os.path.join(note.desktop.root, f"note-{id(note)}-{note.runs}.err")
    with open(note.stderr_path, "wb") as err:
        note.process = subprocess.Popen(
            [note.program], env=env, cwd=note.desktop.root, stdout=subprocess.DEVNULL,
            stderr=err if stderr is None else stderr, stdin=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=lambda: harness._prepare_child(preexec_fn))
    note.desktop.processes.append(note.process)
    note.window = None
    return note


def private_folder(parent, name):
    path = os.path.join(parent, name)
    os.makedirs(path, 0o700)
    os.chmod(path, 0o700)
    return path


class SettleDeadlineTest(GuiTestCase):
    def test_steady_typing_is_on_disk_by_the_longest_delay(self):
        note = self.start_note()
        note.focus()
        # Never the 2 s of quiet that a save waits for. The run's longest delay ends 10 s after
        # the first key, halfway between the seventh key (9.25 s) and the eighth (10.75 s).
        keys = "abcdefgh"
        moments = [0.0] + [1.75 + 1.5 * i for i in range(len(keys) - 1)]
        start = time.monotonic()
        for key, moment in zip(keys, moments):
            pace_until(start + moment)
            if moment < 10:
                self.assertFalse(os.path.exists(note.data_path),
                                 f"saved before the longest delay, before key {key!r}")
            note.type(key)
        # The save at the longest delay holds the keys typed before it, and no others.
        text = wait_until(lambda: file_text_when_readable(note), what="the save at the longest delay")
        self.assertEqual(text, keys[:7])
        note.process.kill()
        self.assertEqual(note.wait_exit(), -signal.SIGKILL)


class BrokenConnectionTest(unittest.TestCase):
    def kill_x_server(self, desktop, note):
        os.killpg(desktop.xvfb.pid, signal.SIGKILL)

    def kill_the_client(self, desktop, note):
        # What xkill does: the X server closes the note's connection.
        desktop.x.xdotool("windowkill", str(note.window))

    def test_the_note_is_written_when_the_desktop_goes_away(self):
        program = harness.program_path()
        for what, end in [("the X server dies", self.kill_x_server),
                          ("the note's client is killed", self.kill_the_client)]:
            with self.subTest(what):
                desktop = Desktop()
                self.addCleanup(desktop.stop)
                note = Note(desktop, program, tempfile.mkdtemp(prefix="n-", dir=desktop.root))
                note.start()
                note.wait_window()
                note.focus()
                note.type("typed before the end")
                # The note takes the keys; the file is still missing, so what follows is the
                # broken connection's doing, not a save after the typing.
                self.assertTrue(holds_throughout(lambda: not os.path.exists(note.data_path), 0.5))
                end(desktop, note)
                self.assertEqual(note.wait_exit(), 1, note.stderr())  # Qt's status when its display goes
                self.assertEqual(file_text_when_readable(note), "typed before the end",
                                 note.stderr())


class OneNotePerFileTest(GuiTestCase):
    def second_start(self, first, env, program=None):
        """Starts the program of `first` (or `program`) again and returns its exit status."""
        second = self.make_note()
        if program is None:
            second.program, second.data_path = first.program, first.data_path
        else:
            second.program, second.data_path = program, os.path.join(os.path.dirname(program), "vokil.dat")
        launch(second, env)
        status = second.wait_exit()
        return status, second

    def assert_comes_forward(self, first, env, program=None):
        other = self.other_window(f"other {time.monotonic_ns()}", 300, 200)
        self.desktop.activate(other)
        status, second = self.second_start(first, env, program)
        self.assertEqual(status, 0, second.stderr())
        wait_until(lambda: self.x.active_window() == first.window,
                   what="the open note to come forward")
        self.assertEqual(first.main_windows(), [first.window])

    def test_other_runtime_folders_find_the_open_note(self):
        raw = data_file_bytes(text="one note")
        first = self.make_note(raw)
        launch(first, dict(self.desktop.env,
                           XDG_RUNTIME_DIR=private_folder(self.folder, "runtime-a")))
        first.wait_window()
        before = os.stat(first.data_path)
        without = dict(self.desktop.env)
        del without["XDG_RUNTIME_DIR"]
        for what, env in [
            ("another runtime folder",
             dict(self.desktop.env, XDG_RUNTIME_DIR=private_folder(self.folder, "runtime-b"))),
            ("no runtime folder", without),
        ]:
            with self.subTest(what):
                self.assert_comes_forward(first, env)
        after = os.stat(first.data_path)
        self.assertEqual((after.st_mtime_ns, after.st_ino), (before.st_mtime_ns, before.st_ino))
        self.assertEqual(first.read_raw(), raw)

    def test_a_link_to_an_open_notes_file_opens_no_second_note(self):
        first = self.start_note(data_file_bytes(text="linked note"))
        # vokil.dat -> ../hop -> the first note's vokil.dat: relative links, two of them.
        folder = private_folder(self.folder, "linked")
        os.symlink(first.data_path, os.path.join(self.folder, "hop"))
        os.symlink(os.path.join("..", "hop"), os.path.join(folder, "vokil.dat"))
        program = os.path.join(folder, "vokil")
        shutil.copy2(self.program, program)
        self.assert_comes_forward(first, self.desktop.env, program)
        self.assertTrue(os.path.islink(os.path.join(folder, "vokil.dat")))

    def test_a_long_runtime_folder_still_brings_the_note_forward(self):
        runtime = self.folder
        while len(runtime) < 150:
            runtime = os.path.join(runtime, "a-runtime-folder-with-a-long-name")
        runtime = private_folder(runtime, "run")
        env = dict(self.desktop.env, XDG_RUNTIME_DIR=runtime)
        first = self.make_note(data_file_bytes(text="long runtime"))
        launch(first, env)
        first.wait_window()
        self.assert_comes_forward(first, env)


class SignalTest(GuiTestCase):
    def test_a_broken_standard_error_does_not_end_the_note(self):
        raw = data_file_bytes(text="x")
        note = self.make_note(raw)
        limit = len(raw) + 10  # every save of the typing fails, and says so on stderr

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

        read_end, write_end = os.pipe()
        launch(note, self.desktop.env, stderr=write_end, preexec_fn=limit_file_size)
        os.close(write_end)
        os.close(read_end)  # nobody reads the note's standard error any more
        note.wait_window()
        note.focus()
        note.key("ctrl+End")
        note.type("typed into a note whose stderr is gone")
        # The autosave after 2 s of quiet fails and reports it to the broken pipe.
        self.assertTrue(holds_throughout(lambda: note.process.poll() is None, 4.0),
                        f"the note ended with status {note.process.returncode}")
        self.assertEqual(note.read_raw(), raw)
        resource.prlimit(note.process.pid, resource.RLIMIT_FSIZE,
                         (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "xtyped into a note whose stderr is gone")


if __name__ == "__main__":
    unittest.main()

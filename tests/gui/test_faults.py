"""A note survives what can happen to it: signals, crashes, full disks, read-only folders, a
second start, broken or huge data files, and a monitor that is no longer there."""

import os
import resource
import signal
import unittest

from harness import (DEADLINE, GuiTestCase, assert_only_the_notes_files, data_file_bytes,
                     file_text_when_readable, holds_throughout, versions, wait_until)

NOBODY = 65534


class SignalTest(GuiTestCase):
    def test_a_stop_signal_saves_as_a_close_does(self):
        # The ones a desktop or a terminal sends, and the others that end a process by default
        # without being a fault of its own.
        for name in ["SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM",
                     "SIGVTALRM", "SIGXCPU", "SIGPWR"]:
            with self.subTest(signal=name):
                note = self.start_note()
                note.focus()
                note.type(f"saved on {name}")
                # Give the note a moment to take the keys, well before it would save by itself;
                # the file must still be missing then, so what follows is the signal's doing.
                self.assertTrue(holds_throughout(lambda: not os.path.exists(note.data_path), 0.5))
                note.process.send_signal(getattr(signal, name))
                self.assertEqual(note.wait_exit(), 0, note.stderr())
                self.assertEqual(note.read_data().text, f"saved on {name}")

    def test_a_killed_note_keeps_what_was_typed_a_moment_before(self):
        note = self.start_note()
        note.focus()
        note.type("written before the crash")
        # The note saves by itself a short while after the typing stops.
        wait_until(lambda: file_text_when_readable(note) == "written before the crash",
                   what="the note to save itself")
        note.process.kill()
        note.wait_exit()
        note.start()
        note.wait_window()
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "written before the crash")

    # Where the note is killed inside its save (see kill_inside_save.c), and whether its data
    # file then holds the new text.
    KILL_POINTS = [
        ("write:1", False),   # half of the first block of the new file written
        ("write:4", False),   # half of the fourth
        ("fsync:1", False),   # the new file whole, not yet flushed
        ("link:1", False),    # the new file named beside the data file
        ("rename:1", False),  # just before it replaces the data file
        ("renamed:1", True),  # just after
    ]

    def test_a_note_killed_inside_its_save_keeps_one_whole_file(self):
        library = os.environ["VOKIL_KILL_LIBRARY"]
        # About 4 MB, eight blocks of the new file. Over the typing limit, so the edit is a delete.
        old = "x" + ("大きな付箋の本文です。" * 50 + "\n") * 4000
        new = old[1:]
        raw = data_file_bytes(text=old)
        for point, replaced in self.KILL_POINTS:
            with self.subTest(point):
                note = self.make_note(raw)
                note.start(env={"LD_PRELOAD": library, "VOKIL_KILL_AT": point})
                note.wait_window()
                note.focus()
                note.key("ctrl+Home", "Delete")
                # The note saves by itself a short while after the edit.
                self.assertEqual(note.wait_exit(), -signal.SIGKILL,
                                 f"the note was not killed at {point}: {note.stderr()!r}")
                if replaced:
                    self.assertEqual(note.read_data().text, new)
                else:
                    self.assertEqual(note.read_raw(), raw, "the old data file was damaged")
                if point.split(":")[0] in ("link", "rename"):
                    self.assertNotEqual(temporary_files(note), [],
                                        "the kill was not between the new file's naming and "
                                        "the replace")
                # The next start finds the old note (or the new one) and removes what the killed
                # save left behind.
                note.start()
                note.wait_window()
                self.assertEqual(temporary_files(note), [])
                note.close_and_wait()
                self.assertEqual(note.read_data().text, new if replaced else old)


def temporary_files(note):
    """The files beside the data file that a save's temporary names have."""
    return [name for name in os.listdir(note.folder) if name.startswith(".vokil.dat.tmp-")]


class FullDiskTest(GuiTestCase):
    def test_a_save_over_the_size_limit_keeps_the_old_file_and_the_note_open(self):
        raw = data_file_bytes(text="x" * 5000)
        note = self.make_note(raw)
        limit = len(raw) + 100

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        note.start(limit_file_size)
        note.wait_window()
        note.focus()
        note.type("y" * 200)
        note.close()
        dialog = note.wait_dialog()
        self.assertEqual(note.read_raw(), raw, "the old data file was damaged")
        self.assertTrue(self.x.mapped(note.window))
        wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
        note.key("Return")  # keeps the note open
        self.assertTrue(holds_throughout(lambda: note.process.poll() is None, 0.5))
        self.assertEqual(note.read_raw(), raw)
        # No temporary file left behind, beside the data file or in the history, which holds
        # the text the note started with, kept before its first write.
        assert_only_the_notes_files(note.folder, machine=note.machine())
        self.assertEqual(versions(note), ["x" * 5000])


class ReadOnlyFolderTest(GuiTestCase):
    def test_a_folder_the_user_cannot_write_keeps_the_old_file_and_the_note_open(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to start the note as another user")
        raw = data_file_bytes(text="old note")
        note = self.make_note(raw)
        # The note runs as nobody, who may read its folder and program but write nothing there.
        path = note.folder
        while path not in ("/", ""):
            os.chmod(path, os.stat(path).st_mode | 0o005)
            path = os.path.dirname(path)
        os.chmod(note.data_path, 0o644)
        runtime = os.path.join(self.desktop.root, "runtime-nobody")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, NOBODY, NOBODY)
        # Nor in a data folder of its own, where a note goes whose program folder is read-only.
        data_home = os.path.join(self.desktop.root, "data-home-of-root")
        os.mkdir(data_home, 0o755)
        env = dict(self.desktop.env, XDG_RUNTIME_DIR=runtime, HOME=runtime, XDG_DATA_HOME=data_home)
        note.desktop = type("NobodyDesktop", (), {"env": env, "root": self.desktop.root,
                                                  "processes": self.desktop.processes,
                                                  "x": self.desktop.x})()

        def become_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

        note.start(become_nobody)
        note.wait_window()
        note.close()
        note.wait_dialog()
        self.assertTrue(self.x.mapped(note.window), "the note closed although it was not saved")
        self.assertEqual(note.read_raw(), raw)
        self.assertIn("vokil.dat", note.stderr())


class SecondStartTest(GuiTestCase):
    def test_a_second_start_brings_the_open_note_forward_and_touches_nothing(self):
        raw = data_file_bytes(text="the one note")
        first = self.start_note(raw)
        other = self.other_window("other", 300, 200)
        self.desktop.activate(other)
        before = os.stat(first.data_path)

        second = self.make_note()
        second.folder, second.program, second.data_path = first.folder, first.program, first.data_path
        second.start()
        self.assertEqual(second.wait_exit(), 0, second.stderr())
        wait_until(lambda: self.x.active_window() == first.window, what="the open note to come forward")
        after = os.stat(first.data_path)
        self.assertEqual((after.st_mtime_ns, after.st_ino), (before.st_mtime_ns, before.st_ino))
        self.assertEqual(first.read_raw(), raw)

        first.key("ctrl+End")
        first.type(" and its text")
        first.close_and_wait()
        self.assertEqual(first.read_data().text, "the one note and its text")


    def test_a_note_that_crashed_does_not_hold_the_file(self):
        note = self.start_note(data_file_bytes(text="after a crash"))
        note.process.kill()
        note.wait_exit()
        note.start()
        note.wait_window()
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "after a crash")


class BadFileTest(GuiTestCase):
    FAILURES = [
        # what is wrong with the file, its bytes
        ("empty", b""),
        ("ends in record 1", b"12,0,0"),
        ("ends in record 2", b"12,0,0,0\r\n6810,4500"),
        ("ends before the text", b"12,0,0,0\r\n6810,4500,1455,2280\r\n"),
    ]

    def test_a_broken_file_is_reported_and_left_as_it_is(self):
        for what, raw in self.FAILURES:
            with self.subTest(what):
                note = self.make_note(raw)
                note.start()
                note.wait_dialog()
                self.assertEqual(note.main_windows(), [])
                note.key("Return")
                self.assertEqual(note.wait_exit(), 1)
                self.assertEqual(note.read_raw(), raw)

    def test_a_directory_in_the_files_place_is_reported(self):
        note = self.make_note()
        os.mkdir(note.data_path)
        note.start()
        note.wait_dialog()
        note.key("Return")
        self.assertEqual(note.wait_exit(), 1)
        self.assertIn("vokil.dat", note.stderr())
        self.assertTrue(os.path.isdir(note.data_path))

    def test_a_text_the_file_ends_inside_is_read_to_the_end(self):
        note = self.start_note(b'12,0,0,0\r\n6810,4500,1455,2280\r\n"cut short\r\nhere')
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "cut short\nhere")

    def test_a_huge_note_opens_and_is_saved_whole(self):
        text = ("百メガバイトの付箋。" * 100 + "\n") * 50000  # 100 MB in code page 932
        raw = data_file_bytes(text=text)
        self.assertGreater(len(raw), 100_000_000)
        note = self.make_note(raw)
        del raw
        note.start()
        wait_until(note.main_windows, timeout=DEADLINE * 6, what="the window of a huge note")
        note.wait_window()
        note.close()
        note.wait_exit(timeout=DEADLINE * 6)
        self.assertEqual(note.read_data().text, text)


class MonitorTest(GuiTestCase):
    def set_monitors(self, *monitors):
        for name in ("left", "right"):
            self.x.run("xrandr", "--delmonitor", name, check=False)
        for name, geometry, output in monitors:
            self.x.run("xrandr", "--setmonitor", name, geometry, output)
        self.addCleanup(lambda: [self.x.run("xrandr", "--delmonitor", n, check=False)
                                 for n in ("left", "right")])

    def test_a_place_on_a_monitor_that_is_gone_comes_back_on_the_nearest(self):
        # 454 x 300 pixels at 900, 100: on the right half of the screen.
        raw = data_file_bytes(geometry="6810,4500,1500,13500")
        self.set_monitors(("left", "640/169x1024/271+0+0", "screen"),
                          ("right", "640/169x1024/271+640+0", "none"))
        note = self.start_note(raw)
        self.assertEqual(note.wait_frame((900, 100, 454, 300)), (900, 100, 454, 300))
        note.close_and_wait()

        # The right monitor is unplugged: the note comes back on the left one, its size kept.
        self.set_monitors(("left", "640/169x1024/271+0+0", "screen"))
        note.start()
        note.wait_window()
        self.assertEqual(note.wait_frame((640 - 454, 100, 454, 300)), (640 - 454, 100, 454, 300))
        note.close_and_wait()
        self.assertEqual(note.read_data().geometry, f"6810,4500,1500,{(640 - 454) * 15}")

    def test_a_place_partly_on_a_screen_is_kept(self):
        # Partly off the left edge, its title bar on the screen.
        raw = data_file_bytes(geometry="6810,4500,1500,-3000")
        note = self.start_note(raw)
        note.close_and_wait()
        self.assertEqual(note.read_data().geometry, "6810,4500,1500,-3000")


if __name__ == "__main__":
    unittest.main()

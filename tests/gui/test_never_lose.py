"""What the note does so that no note is lost or hidden: a file it could not read is never
written, a stored frame always opens a window the user can see and grab, and failing saves show
in the caption while the user types."""

import resource
import signal
import unittest

from harness import (CAPTION, DEADLINE, GuiTestCase, assert_only_the_notes_files,
                     data_file_bytes, wait_until)

SAVE_FAILING = CAPTION + " ― 保存できません"


class UnreadFileTest(GuiTestCase):
    BAD_FILES = [
        ("letters in a number", b'12abc,0,0,0\r\n6810,4500,1455,2280\r\n"keep me"\r\n'),
        ("cut in the geometry", b"12,0,0,0\r\n6810,45"),
        ("cut before the text", b"12,0,0,0\r\n6810,4500,1455,2280\r\n"),
    ]

    def test_a_stop_signal_during_the_failure_dialog_writes_nothing(self):
        for name, raw in self.BAD_FILES:
            for signal_name in ["SIGTERM", "SIGHUP", "SIGINT"]:
                with self.subTest(file=name, signal=signal_name):
                    note = self.make_note(raw)
                    note.start()
                    note.wait_dialog()
                    note.process.send_signal(getattr(signal, signal_name))
                    self.assertEqual(note.wait_exit(), 1)
                    self.assertEqual(note.read_raw(), raw, "the unread file was written")
                    assert_only_the_notes_files(note.folder, history=False)


class StoredFrameTest(GuiTestCase):
    SCREEN = (0, 0, 1280, 1024)
    # Width, Height, Top, Left in twips, as a user or a broken run may leave them.
    FRAMES = [
        "15,15,1455,2280",
        "30,375,1455,2280",
        "0,0,1455,2280",
        "-6810,-4500,1455,2280",
        "1e38,1e38,0,0",
        "6810,4500,-1500,3000",  # the title bar above the screen
    ]

    def assert_grabbable(self, frame):
        x, y, width, height = frame
        sx, sy, sw, sh = self.SCREEN
        self.assertGreaterEqual(width, 100, frame)
        self.assertGreaterEqual(height, 50, frame)
        self.assertLessEqual(width, sw, frame)
        self.assertLessEqual(height, sh, frame)
        self.assertGreaterEqual(y, sy, f"the title bar is above the screen: {frame}")
        self.assertLess(y + 30, sy + sh, f"the title bar is below the screen: {frame}")
        self.assertGreaterEqual(min(x + width, sx + sw) - max(x, sx), 30, frame)

    def test_every_stored_frame_opens_a_window_to_see_and_grab(self):
        for geometry in self.FRAMES:
            with self.subTest(geometry=geometry):
                note = self.start_note(data_file_bytes(geometry=geometry, text="here"))
                frame = wait_until(note.frame, what="the note's frame")
                self.assert_grabbable(frame)
                note.close_and_wait()
                # What comes back next time is as usable, and the text is all there.
                saved = note.read_data()
                self.assertEqual(saved.text, "here")
                width, height, top, left = (float(v) / 15 for v in saved.geometry.split(","))
                self.assert_grabbable((left, top, width, height))


class FailingSaveNoticeTest(GuiTestCase):
    def test_the_caption_tells_while_saves_fail_and_the_keyboard_stays(self):
        raw = data_file_bytes(text="")
        note = self.make_note(raw)
        limit = len(raw) + 10

        def limit_file_size():  # a disk that is full but for a few bytes, until the test says
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))

        note.start(limit_file_size)
        note.wait_window()
        note.wait_active()
        note.type("too long to fit: ")
        wait_until(lambda: self.x.title(note.window) == SAVE_FAILING,
                   what="the caption to say that saving fails")
        self.assertEqual(self.x.active_window(), note.window, "the notice took the focus")
        self.assertEqual(note.dialogs(), [], "a dialog appeared while typing")
        self.assertEqual(note.read_raw(), raw)

        # Room again: the next save goes through and the caption is plain again.
        resource.prlimit(note.process.pid, resource.RLIMIT_FSIZE,
                         (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        note.type("saved")
        wait_until(lambda: self.x.title(note.window) == CAPTION, what="the caption to be plain again")
        self.assertEqual(note.read_data().text, "too long to fit: saved")
        note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

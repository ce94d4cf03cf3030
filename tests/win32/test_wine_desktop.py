"""vokil.exe in Wine's own desktop, where Wine decides the foreground window and the z-order as
Windows does: CornerFocus brings the note from behind another program's window with the keys in
it, StayOnTop shows the note topmost without taking the foreground (also when edited while the
note runs), a second start brings the first note forward (also from minimized), or its dialog
about a file that does not read, and the end of the session saves. The other program is Wine's
notepad; window_probe.exe reports what Wine shows."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (CAPTION, WineDesktopTestCase, data_file_bytes,  # noqa: E402
                     file_text_when_readable, holds_throughout, wait_until)

# Record 2 for a note whose left part lies over notepad (at 0, 0, 972 x 729 pixels) and whose
# right part, with the title bar's right end, lies beside it: 800 pixels from the left. Wine draws
# a clicked program's window above every other on the X screen, even above a topmost window that
# Windows' z-order keeps above it (see the README), so the note is clicked where notepad is not.
BESIDE_NOTEPAD = "6810,4500,1455,12000"

# How long a pointer off the corner is watched for a focus change that must not come: ten ticks
# of the note's 100 ms timer.
TEN_TICKS = 1.0


def outside(rect, within):
    """A point inside rect `within` (left, top, right, bottom) that is not inside `rect`."""
    left, top, right, bottom = within
    for x, y in ((right - 40, bottom - 40), (left + 40, bottom - 40), (right - 40, top + 40)):
        if not (rect[0] <= x < rect[2] and rect[1] <= y < rect[3]):
            return x, y
    raise AssertionError(f"{within} lies wholly under {rect}")


class CornerFocusTest(WineDesktopTestCase):
    def test_the_corner_brings_the_note_from_behind_another_program_with_the_keys_in_it(self):
        note = self.start_note(data_file_bytes("12,0,0,1", text="corner"))
        note.wait_foreground()
        notepad = self.notepad()
        self.assertTrue(self.desktop.report().above(notepad.handle, note.window.handle),
                        "notepad did not come above the note")

        for x, y in ((0, 1), (1, 0)):
            with self.subTest(pointer=(x, y)):
                self.x.xdotool("mousemove", str(x), str(y))
                self.assertTrue(
                    holds_throughout(lambda: self.desktop.report().foreground == notepad.handle,
                                     TEN_TICKS),
                    f"the pointer at ({x}, {y}) took the foreground: {self.desktop.report()}")

        self.x.xdotool("mousemove", "0", "0")
        report = note.wait_foreground()
        self.assertTrue(report.above(note.window.handle, notepad.handle), report)
        self.assertEqual(report.focus_class.upper(), "EDIT", "the keyboard is not in the text")
        # The note's input was attached to notepad's for the switch only: left attached,
        # notepad's thread would go on sharing the note's active window and keyboard state. A
        # report of its own, made after the one that saw the switch, so that it cannot fall
        # between the switch and the detach.
        after = note.report()
        self.assertNotEqual(after.find(notepad.handle).input_active, note.window.handle,
                            f"the note's input is still attached to notepad's: {after}")
        note.key("ctrl+End")
        note.type(", typed")
        wait_until(lambda: file_text_when_readable(note) == "corner, typed",
                   what="the keys typed after the corner in the autosaved file")
        self.desktop.park_pointer()
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "corner, typed")

    def test_without_corner_focus_the_corner_leaves_the_foreground_alone(self):
        note = self.start_note(data_file_bytes("12,0,0,0", text="no corner"))
        note.wait_foreground()
        notepad = self.notepad()
        self.x.xdotool("mousemove", "0", "0")
        self.assertTrue(
            holds_throughout(lambda: self.desktop.report().foreground == notepad.handle,
                             TEN_TICKS),
            f"the corner took the foreground: {self.desktop.report()}")


class StayOnTopTest(WineDesktopTestCase):
    def test_stay_on_top_at_start_shows_the_note_topmost_and_leaves_the_foreground(self):
        cases = [
            # record 1, whether the note is topmost (and leaves the foreground to notepad)
            ("12,0,1,0", True),
            ("12,0,0,0", False),
        ]
        for settings, on_top in cases:
            with self.subTest(settings=settings):
                notepad = self.notepad()
                note = self.start_note(data_file_bytes(settings, BESIDE_NOTEPAD, "on top"))
                report = self.desktop.report()
                shown = report.find(note.window.handle)
                self.assertEqual(shown.topmost, on_top, report)
                self.assertTrue(report.above(note.window.handle, notepad.handle), report)
                if on_top:
                    self.assertTrue(
                        holds_throughout(
                            lambda: self.desktop.report().foreground == notepad.handle,
                            TEN_TICKS),
                        f"the note took the foreground: {self.desktop.report()}")
                else:
                    note.wait_foreground()

                # The user clicks the note, then notepad where the note does not cover it.
                note.focus()
                self.desktop.click(*outside(shown.rect, notepad.rect))
                report = self.desktop.wait_report(lambda r: r.foreground == notepad.handle,
                                                  "notepad to be the foreground window")
                self.assertEqual(report.above(note.window.handle, notepad.handle), on_top, report)
                self.desktop.park_pointer()
                note.close_and_wait()
                self.desktop.end_windows_program("notepad.exe")

    def test_stay_on_top_edited_while_the_note_runs_takes_effect(self):
        notepad = self.notepad()
        note = self.start_note(data_file_bytes("12,0,0,0", BESIDE_NOTEPAD, "edited"))
        note.wait_foreground()
        notepad_point = outside(note.window.rect, notepad.rect)

        def notepad_clicked():
            note.focus()
            self.desktop.click(*notepad_point)
            return self.desktop.wait_report(lambda r: r.foreground == notepad.handle,
                                            "notepad to be the foreground window")

        self.assertTrue(notepad_clicked().above(notepad.handle, note.window.handle))
        for settings, on_top in (("12,0,1,0", True), ("12,0,0,0", False), ("12,0,1,0", True)):
            with self.subTest(settings=settings):
                note.write_data(data_file_bytes(settings, BESIDE_NOTEPAD, "edited"))
                report = self.desktop.wait_report(
                    lambda r: r.find(note.window.handle).topmost == on_top,
                    f"the note's topmost flag to be {on_top}")
                self.assertEqual(report.foreground, notepad.handle, "the edit took the foreground")
                self.assertEqual(notepad_clicked().above(note.window.handle, notepad.handle),
                                 on_top)
        self.desktop.park_pointer()
        note.close_and_wait()
        self.assertEqual(note.read_data().settings, "12,0,1,0")


class SecondStartTest(WineDesktopTestCase):
    def test_a_second_start_brings_the_first_note_forward_also_from_minimized(self):
        raw = data_file_bytes("12,0,0,0", BESIDE_NOTEPAD, "the one note")
        first = self.start_note(raw)
        first.wait_foreground()
        notepad = self.notepad()

        for minimized in (False, True):
            with self.subTest(minimized=minimized):
                if minimized:
                    first.minimize()
                second = self.make_note()
                second.folder, second.program, second.data_path = (
                    first.folder, first.program, first.data_path)
                second.start()
                self.assertEqual(second.wait_exit(), 0)
                report = first.wait_foreground()
                window = report.find(first.window.handle)
                self.assertFalse(window.iconic, report)
                self.assertTrue(report.above(first.window.handle, notepad.handle), report)
                self.assertEqual(len(first.notes_in(report)), 1, report)
                # Back behind notepad for the next start.
                self.desktop.click(*outside(window.rect, notepad.rect))
                self.desktop.wait_report(lambda r: r.foreground == notepad.handle,
                                         "notepad to be the foreground window")
        first.close_and_wait()
        self.assertEqual(first.read_raw(), raw)


    def test_a_second_start_during_the_bad_file_dialog_brings_the_dialog_forward(self):
        raw = b'12,0,0,0\r\nwide,4500,1455,2280\r\n"kept"\r\n'
        first = self.make_note(raw)
        first.start()

        def dialogs(report):
            return {w.handle for w in report.of_class("#32770") if w.caption == CAPTION}

        report = self.desktop.wait_report(lambda r: r.foreground in dialogs(r),
                                          "the bad file's dialog in front")
        dialog = report.foreground
        self.notepad()  # the user went on in another program, which has the keys now
        second = self.make_note()
        second.folder, second.program, second.data_path = (
            first.folder, first.program, first.data_path)
        second.start()
        self.assertEqual(second.wait_exit(), 0)
        report = self.desktop.wait_report(lambda r: r.foreground == dialog,
                                          "the dialog to come forward")
        self.assertEqual(first.notes_in(report), [], "the note's window showed behind its dialog")
        first.key("Escape")  # the dialog's default: quit, the file as it was
        self.assertEqual(first.wait_exit(), 1)
        self.assertEqual(first.read_raw(), raw)


class EndSessionTest(WineDesktopTestCase):
    def test_the_end_of_the_session_saves_the_note(self):
        note = self.start_note(data_file_bytes(text="before"))
        note.wait_foreground()
        note.key("ctrl+End")
        note.type(", after")
        # The end of the session comes as sent messages, which overtake keys still queued: it
        # is asked for once the autosave shows the keys are in, and that file is then taken
        # away, so that the file found afterwards is the end of the session's own save.
        wait_until(lambda: file_text_when_readable(note) == "before, after",
                   what="the typed text in the autosaved file")
        os.remove(note.data_path)
        self.assertEqual(self.desktop.run_windows_program("wineboot", "-e", timeout=120), 0)
        wait_until(lambda: file_text_when_readable(note) == "before, after",
                   what="the note's text in its data file")
        note.wait_exit()
        self.assertEqual(note.read_data().settings, "12,0,0,0")


if __name__ == "__main__":
    unittest.main()

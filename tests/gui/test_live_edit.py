"""The data file is the note's settings screen: editing it while the note runs takes effect at
once, and an edit that does not read neither ends the note nor is written over."""

import os
import unittest

from harness import CAPTION, GuiTestCase, data_file_bytes, wait_until
from merge_edits import TakenAsEditsTest  # noqa: F401 (run here on the Linux program)
from test_japanese import screen_pixels

ABOVE = "_NET_WM_STATE_ABOVE"
UNREADABLE = CAPTION + " ― vokil.dat を読み込めません"


def notice_shown(desktop, x, note):
    """Whether the bottom rows of the text area show the notice's tool-tip colour, which the
    text and the white page do not have."""
    left, top, width, height = x.client_geometry(note.window)
    rows = 6
    pixels = screen_pixels(desktop, left, top + height - rows, width, rows)
    tinted = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < r - 15)
    return tinted > len(pixels) // 2


def edit(note, raw):
    """Writes the data file as an editor does: a new file renamed over the old one."""
    temporary = note.data_path + ".editing"
    with open(temporary, "wb") as f:
        f.write(raw)
    os.rename(temporary, note.data_path)


def on_top(note):
    """Whether a window of the note stays on top; Qt makes the window anew when that changes."""
    return any(ABOVE in note.x.state(w) for w in note.main_windows())


class LiveEditTest(GuiTestCase):
    def test_an_untouched_note_takes_an_edit_at_once(self):
        note = self.start_note(data_file_bytes("12,0,0,0", "6810,4500,1455,2280", "before"))
        self.assertEqual(note.wait_frame((152, 97, 454, 300)), (152, 97, 454, 300))
        edited = data_file_bytes("12,0,1,0", "7500,5250,3000,4500", "after")
        edit(note, edited)
        wait_until(lambda: on_top(note), what="the note to stay on top")
        note.wait_window()
        self.assertEqual(note.wait_frame((300, 200, 500, 350)), (300, 200, 500, 350))
        note.close_and_wait()
        self.assertEqual(note.read_raw(), edited)

        # Back off again, in place this time.
        with open(note.data_path, "wb") as f:
            f.write(data_file_bytes("12,0,0,0", "7500,5250,3000,4500", "after"))
        note.start()
        note.wait_window()
        with open(note.data_path, "wb") as f:
            f.write(data_file_bytes("12,0,1,0", "7500,5250,3000,4500", "after"))
        wait_until(lambda: on_top(note), what="the note to stay on top")
        with open(note.data_path, "wb") as f:
            f.write(data_file_bytes("12,0,0,0", "7500,5250,3000,4500", "after"))
        wait_until(lambda: note.main_windows() and not on_top(note),
                   what="the note to be on top no more")
        note.wait_window()
        note.close_and_wait()

    def test_an_edit_that_does_not_read_is_shown_and_left_alone(self):
        note = self.start_note(data_file_bytes(text="kept"))
        note.wait_active()
        bad = b'12,0,oops,0\r\n6810,4500,1455,2280\r\n"half-way"\r\n'
        edit(note, bad)
        wait_until(lambda: self.x.title(note.window) == UNREADABLE, what="the caption to tell")
        # Where, in words, in the note's notice: line 1, the third field. The notice's words
        # are the window logic's (its unit tests read them); here it shows, and the log names
        # the same line and field.
        wait_until(lambda: notice_shown(self.desktop, self.x, note), what="the notice in the note")
        self.assertIn('the field StayOnTop (record 1) should be a number but holds "oops"',
                      note.stderr())
        self.assertEqual(note.dialogs(), [])
        self.assertEqual(self.x.active_window(), note.window, "the notice took the keyboard")
        self.assertIsNone(note.process.poll(), "the note ended")
        # Untouched, the note does not write over the edit, not even at the close.
        note.close_and_wait()
        self.assertEqual(note.read_raw(), bad)


if __name__ == "__main__":
    unittest.main()

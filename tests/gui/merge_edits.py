"""A text the note takes in from its file goes into the text area as the edits it makes, the same
scenario for every launcher: the caret stays with the words the user was typing however the lines
before them moved, and one undo takes the whole change back. test_live_edit.py runs it on the
Linux program and tests/win32/test_wine_live_edit.py on vokil.exe under Wine (whose edit control
has one undo level: the change taken in is that level)."""

import os

from harness import GuiTestCase, data_file_bytes, file_text_when_readable, wait_until

ABOVE = "_NET_WM_STATE_ABOVE"


def edit(note, settings, text):
    """Another program writes the data file as an editor does: a new file renamed over it."""
    with open(note.data_path + ".editing", "wb") as f:
        f.write(data_file_bytes(settings=settings, text=text))
    os.rename(note.data_path + ".editing", note.data_path)


class TakenAsEditsTest(GuiTestCase):
    def test_the_caret_stays_with_its_words_and_one_undo_takes_the_edit_back(self):
        note = self.start_note(data_file_bytes(text="monday\nbread"))
        note.wait_active()
        note.key("ctrl+End")
        # Each edit's option turns the note's topmost placement on or off, which shows that the
        # note took it in.
        edit(note, "12,0,1,0", "sunday\nmonday\nbread")
        wait_until(lambda: ABOVE in self.x.state(note.window), what="the note to take the edit")
        note.type(", milk")
        wait_until(lambda: file_text_when_readable(note) == "sunday\nmonday\nbread, milk",
                   what="the typed words after their own line in the autosave")

        edit(note, "12,0,0,0", "sunday\nmonday\nbread, milk\nfrom there")
        wait_until(lambda: ABOVE not in self.x.state(note.window),
                   what="the note to take the second edit")
        note.key("ctrl+z")
        wait_until(lambda: file_text_when_readable(note) == "sunday\nmonday\nbread, milk",
                   what="one undo to take the edit back, and the autosave")
        note.close_and_wait()

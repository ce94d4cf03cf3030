"""The data file never loses or damages a note, whatever stands in its place: a pipe, a link to a
device, a file too large to read, text in UTF-8 without a byte order mark or in no encoding at
all, a file made read-only, a folder whose name is not UTF-8."""

import os
import socket
import stat
import unittest

from harness import (GuiTestCase, Note, assert_only_the_notes_files, data_file_bytes,
                     kept_copies, versions)

# The largest data file the note reads (kLargestNoteFile in core/store/note_file.h).
LARGEST_NOTE_FILE = 256 * 1024 * 1024


def file_type(path):
    """The type bits of what path names itself (a link is not followed)."""
    return stat.S_IFMT(os.lstat(path).st_mode)


def make_fifo(path):
    os.mkfifo(path, 0o600)


def make_socket(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as server:
        server.bind(path)


def make_null_device(path):
    """A node of /dev/null's device in the test's folder, so that /dev/null itself is never at risk."""
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))


class BadFileTest(GuiTestCase):
    def leave_dialog_and_exit(self, note):
        """Closes the failure dialog and returns the note's exit status."""
        note.wait_dialog()
        self.assertEqual(note.main_windows(), [])
        note.key("Return")
        return note.wait_exit()

    def test_a_fifo_in_the_files_place_is_reported_without_hanging(self):
        note = self.make_note()
        make_fifo(note.data_path)
        note.start()
        self.assertEqual(self.leave_dialog_and_exit(note), 1)
        self.assertIn("not a regular file", note.stderr())
        self.assertEqual(file_type(note.data_path), stat.S_IFIFO)

    SPECIAL_TARGETS = [
        # what the data file becomes a link to, how to make one, its type
        ("a named pipe", make_fifo, stat.S_IFIFO),
        ("a socket", make_socket, stat.S_IFSOCK),
        ("a device", make_null_device, stat.S_IFCHR),
    ]

    def test_a_link_to_a_special_file_is_never_replaced(self):
        for what, make, kind in self.SPECIAL_TARGETS:
            with self.subTest(what):
                if kind == stat.S_IFCHR and os.geteuid() != 0:
                    self.skipTest("needs root to make a device node")
                note = self.start_note()
                # Made while the note runs, as a user might: the note saves to what it finds.
                target = os.path.join(note.folder, "special")
                make(target)
                os.symlink("special", note.data_path)
                note.focus()
                note.type("must not land in a device")
                note.close()
                note.wait_dialog()
                self.assertIn("not a regular file", note.stderr())
                self.assertEqual(file_type(target), kind, f"{what} was replaced")
                self.assertEqual(os.readlink(note.data_path), "special")
                assert_only_the_notes_files(note.folder, ["special"], history=False)

    def test_a_file_over_the_limit_is_refused_before_it_is_read(self):
        note = self.make_note()
        # Sparse: nothing of it is on disk, and reading it all would take a long while.
        with open(note.data_path, "wb") as f:
            f.truncate(LARGEST_NOTE_FILE + 1)
        note.start()
        self.assertEqual(self.leave_dialog_and_exit(note), 1)
        self.assertIn(f"{LARGEST_NOTE_FILE + 1} bytes", note.stderr())
        self.assertIn(str(LARGEST_NOTE_FILE), note.stderr())
        self.assertEqual(os.path.getsize(note.data_path), LARGEST_NOTE_FILE + 1)

    def test_utf8_without_a_byte_order_mark_is_read_and_kept_as_utf8(self):
        # The window logic writes in the encoding the file was read in.
        text = "明日の会議は十時から\n電話する"
        note = self.start_note(data_file_bytes(text=text, encoding="utf-8"))
        note.close_and_wait()
        data = note.read_data()
        self.assertEqual(data.text, text, "the note did not show the UTF-8 text")
        self.assertTrue(data.bom, "the file was not rewritten as UTF-8")

    def test_a_file_that_decodes_in_no_way_is_kept_before_the_first_save(self):
        # The window logic keeps the bytes before its first save.
        raw = b'12,0,0,0\r\n6810,4500,1455,2280\r\n"\x82\xa0\x81\xff"\r\n'
        note = self.start_note(raw)
        note.close_and_wait()
        self.assertEqual(kept_copies(note, "undecodable"), [raw])
        assert_only_the_notes_files(note.folder, machine=note.machine())

    def test_a_read_only_file_stays_as_it_is(self):
        raw = data_file_bytes(text="read only")
        note = self.make_note(raw)
        os.chmod(note.data_path, 0o444)
        note.start()
        note.wait_window()
        note.focus()
        note.type(" and more")
        note.close()
        note.wait_dialog()
        self.assertIn("read-only", note.stderr())
        self.assertEqual(note.read_raw(), raw)
        self.assertEqual(stat.S_IMODE(os.stat(note.data_path).st_mode), 0o444)
        self.assertTrue(self.x.mapped(note.window), "the note closed although it was not saved")

    def test_a_folder_named_with_bytes_that_are_not_utf8(self):
        folder = os.path.join(os.fsencode(self.folder), b"bad\xff\xfe")
        os.mkdir(folder)
        note = self.make_note_in(os.fsdecode(folder))
        note.start()
        note.wait_window()
        note.focus()
        note.type("in a strange folder")
        note.close_and_wait()
        # The next run's typing keeps the text it started with as a version, in that folder.
        note.start()
        note.wait_window()
        note.focus()
        note.key("ctrl+End")
        note.type(" again")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "in a strange folder again")
        assert_only_the_notes_files(folder, machine=note.machine())
        self.assertEqual(versions(note), ["in a strange folder"])

    def make_note_in(self, folder):
        """A note whose program lies in folder, which the test made."""
        note = Note(self.desktop, self.program, folder)
        self.addCleanup(note.stop)
        return note


if __name__ == "__main__":
    unittest.main()

"""A data file passes between the Linux program and vokil.exe byte for byte: each reads what
the other wrote and writes it back unchanged (code page 932, CR LF, the frame in twips)."""

import os
import sys
import tempfile

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import GuiTestCase, Note, data_file_bytes, versions, wait_until  # noqa: E402


def linux_program():
    """The Linux build's vokil: VOKIL_LINUX_PROGRAM, else build/vokil of this tree."""
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.environ.get("VOKIL_LINUX_PROGRAM") or os.path.join(top, "build", "vokil")
    if not os.access(path, os.X_OK):
        raise unittest.SkipTest(f"no Linux vokil at {path} (build it, or set VOKIL_LINUX_PROGRAM)")
    return os.path.realpath(path)


# Typed into the notes below. Wine reads the keyboard map once, when its first program on this
# desktop starts, so its characters go on keys before any note starts.
TYPED_ON_LINUX = "、追記"
TYPED_ON_WINDOWS = "\n二行目 from Windows"


class LinuxWindowsTest(GuiTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.map_characters(TYPED_ON_LINUX + TYPED_ON_WINDOWS)

    def test_a_file_passes_from_linux_to_windows_and_back_unchanged(self):
        linux = Note(self.desktop, linux_program(), tempfile.mkdtemp(prefix="linux-", dir=self.folder),
                     native=True)
        self.addCleanup(linux.stop)
        windows = self.make_note()

        # The Linux program writes the file first, from a note typed there: its own writing.
        linux.write_data(data_file_bytes("11.25,0,0,2", "7200,4800,2100,3000",
                                         "メモ, 第一行\n「引用」と ASCII"))
        linux.start()
        linux.wait_window()
        linux.wait_active()
        linux.key("ctrl+End")
        linux.type(TYPED_ON_LINUX, delay=120)
        linux.close_and_wait()
        from_linux = linux.read_raw()
        self.assertEqual(linux.read_data().text, "メモ, 第一行\n「引用」と ASCII、追記")

        windows.write_data(from_linux)
        windows.start()
        windows.wait_window()
        windows.close_and_wait()
        self.assertEqual(windows.read_raw(), from_linux, "vokil.exe did not write back what Linux wrote")

        # And what vokil.exe typed and wrote, the Linux program writes back unchanged.
        windows.start()
        windows.wait_window()
        windows.wait_active()
        windows.key("ctrl+End")
        windows.type(TYPED_ON_WINDOWS)
        expected = "メモ, 第一行\n「引用」と ASCII、追記" + TYPED_ON_WINDOWS
        # A close overtakes keys still in Wine's queue: the autosave shows when all are in.
        wait_until(lambda: windows.read_data().text == expected,
                   what="the keys typed under Wine in the autosaved file")
        windows.close_and_wait()
        from_windows = windows.read_raw()
        self.assertEqual(windows.read_data().text, expected)

        linux.write_data(from_windows)
        linux.start()
        linux.wait_window()
        linux.close_and_wait()
        self.assertEqual(linux.read_raw(), from_windows, "the Linux program did not write back what vokil.exe wrote")
        # Each kept the text it started with, in UTF-8 with CR LF, once its typing replaced it;
        # a run that wrote back the very text it read kept none.
        self.assertEqual(versions(windows), ["メモ, 第一行\n「引用」と ASCII、追記"])
        self.assertEqual(versions(linux), ["メモ, 第一行\n「引用」と ASCII"])


if __name__ == "__main__":
    unittest.main()

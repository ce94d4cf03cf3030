"""vokil.exe under Wine: ログイン時に起動 in the context menu writes the current user's Run key
value that starts this very program by its quoted path, and takes it away again; the entry's
mark is what the key holds, whoever wrote it, and the data file's first record keeps the three
options."""

import os
import subprocess
import sys
import tempfile

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import DEADLINE, GuiTestCase, data_file_bytes, wait_until, windows_path  # noqa: E402

RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
GEOMETRY = "6900,4530,1410,2235"


class LoginStartTest(GuiTestCase):
    def reg(self, *args):
        """Runs Wine's reg; its status and what it printed. The output goes through a file: a
        pipe would stay open in the Wine processes that the first program of a prefix starts."""
        with tempfile.TemporaryFile(dir=self.folder) as out:
            result = subprocess.run(self.desktop.wine.command("reg", *args), env=self.desktop.env,
                                    stdout=out, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL, timeout=DEADLINE)
            out.seek(0)
            return result.returncode, out.read().decode("utf-8", errors="replace")

    def run_value(self):
        """The Run key's vokil value, or None."""
        status, out = self.reg("query", RUN, "/v", "vokil")
        if status != 0:
            return None
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[0] == "vokil" and parts[1] == "REG_SZ":
                return parts[2]
        return None

    def choose(self, note):
        note.focus()
        note.wait_active()
        note.key("shift+F10")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key("l")  # the entry's access key

    def test_the_entry_writes_the_quoted_path_and_takes_it_away(self):
        self.reg("delete", RUN, "/v", "vokil", "/f")
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        expected = '"' + windows_path(note.program) + '"'
        self.choose(note)
        wait_until(lambda: self.run_value() is not None, what="the Run key's value")
        self.assertEqual(self.run_value().lower(), expected.lower())
        self.choose(note)
        wait_until(lambda: self.run_value() is None, what="the Run key's value to go")
        note.close_and_wait()
        self.assertEqual(note.read_data().settings, "12,0,0,0")

    def test_the_mark_is_what_the_run_key_holds(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        # Written by someone else (the installer writes the same): the mark is on, so the
        # choice takes it away.
        self.reg("add", RUN, "/v", "vokil", "/t", "REG_SZ", "/d",
                 '"' + windows_path(note.program).upper() + '"', "/f")
        self.choose(note)
        wait_until(lambda: self.run_value() is None, what="the Run key's value to go")
        # Another copy's value: the mark is off, so the choice puts this note in its place.
        self.reg("add", RUN, "/v", "vokil", "/t", "REG_SZ", "/d", r'"C:\other\vokil.exe"', "/f")
        self.choose(note)
        wait_until(lambda: (self.run_value() or "").lower()
                   == ('"' + windows_path(note.program) + '"').lower(),
                   what="the Run key to start this note")
        note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

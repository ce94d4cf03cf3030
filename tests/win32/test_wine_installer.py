"""The per-user installer under Wine, run as a script or a deployment tool runs it: a silent
install puts the program, its README and licences into %LOCALAPPDATA%\\Programs\\vokil, the
Start menu entry ヴォキル and the uninstall entry (name, version, publisher, icon, size) into the
user's own places; the installed note starts and saves beside itself; a silent uninstall
removes all of it but the note."""

import glob
import os
import subprocess
import sys
import tempfile

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import (DEADLINE, GuiTestCase, Note, data_file_bytes, history_files,  # noqa: E402
                     versions, wait_until, windows_path)

UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\vokil"
RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
INSTALLED = ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt", "uninstall.exe", "vokil.exe"]


def installer_path():
    path = os.environ.get("VOKIL_INSTALLER")
    if not path:
        raise unittest.SkipTest("VOKIL_INSTALLER is not set")
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{path} is not made yet (cmake --build BUILD --target installer)")
    return path


def parse_reg_export(raw):
    """The values of a .reg file that reg export wrote (UTF-16): name -> value as written."""
    values = {}
    for line in raw.decode("utf-16").splitlines():
        if line.startswith('"') and "=" in line:
            name, value = line.split("=", 1)
            values[name.strip('"')] = value
    return values


class InstallerTest(GuiTestCase):
    def wine(self, *args):
        """Runs a Windows program of the prefix to its end; its status."""
        with tempfile.TemporaryFile(dir=self.folder) as out:
            return subprocess.run(self.desktop.wine.command(*args), env=self.desktop.env,
                                  stdout=out, stderr=out, stdin=subprocess.DEVNULL,
                                  timeout=DEADLINE * 3).returncode

    def registry(self, key):
        """The values under `key`, or None when there is no such key."""
        exported = os.path.join(self.folder, "exported.reg")
        if os.path.exists(exported):
            os.remove(exported)
        if self.wine("reg", "export", key, windows_path(exported), "/y") != 0:
            return None
        with open(exported, "rb") as f:
            return parse_reg_export(f.read())

    def user_folder(self, *parts):
        """A folder of the prefix's user: the one under drive_c/users that is not Public."""
        users = [u for u in glob.glob(os.path.join(self.desktop.wine.path, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        self.assertEqual(len(users), 1, users)
        return os.path.join(users[0], *parts)

    def test_a_silent_install_then_a_silent_uninstall_that_keeps_the_note(self):
        installer = installer_path()
        self.wine("reg", "delete", RUN, "/v", "vokil", "/f")
        self.assertEqual(self.wine(installer, "/S"), 0)
        folder = self.user_folder("AppData", "Local", "Programs", "vokil")
        self.assertEqual(sorted(os.listdir(folder)), INSTALLED)
        shortcut = self.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                    "Programs", "ヴォキル.lnk")
        self.assertTrue(os.path.isfile(shortcut), shortcut)

        entry = self.registry(UNINSTALL)
        self.assertIsNotNone(entry, "no uninstall entry")
        installed = "C:\\" + os.path.relpath(
            folder, os.path.join(self.desktop.wine.path, "drive_c")).replace("/", "\\")
        self.assertEqual(entry["DisplayName"], '"ヴォキル"')
        self.assertEqual(entry["DisplayVersion"], '"%s"' % os.environ["VOKIL_VERSION"])
        self.assertEqual(entry["Publisher"], '"The vokil developers"')
        self.assertEqual(entry["DisplayIcon"].lower(),
                         ('"%s\\\\vokil.exe,0"' % installed.replace("\\", "\\\\")).lower())
        self.assertTrue(entry["UninstallString"].lower().endswith('uninstall.exe\\""'),
                        entry["UninstallString"])
        size = int(entry["EstimatedSize"].split(":", 1)[1], 16)  # dword:hex, in KiB
        program_size = os.path.getsize(os.path.join(folder, "vokil.exe")) // 1024
        self.assertGreaterEqual(size, program_size)
        # The login start was not asked for.
        self.assertNotIn("vokil", self.registry(RUN) or {})

        # The installed note starts, takes typing and saves beside itself.
        note = Note(self.desktop, os.path.join(folder, "vokil.exe"), self.folder)
        note.program = os.path.join(folder, "vokil.exe")
        note.data_path = os.path.join(folder, "vokil.dat")
        self.addCleanup(note.stop)
        note.start()
        note.wait_window()
        note.focus()
        note.wait_active()
        note.type("installed")
        wait_until(lambda: os.path.exists(note.data_path), what="the autosave of the typed text")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "installed")
        history = {f.name: f.read() for f in history_files(note)}
        self.assertEqual(versions(note), ["installed"], history)

        # The uninstaller runs from a copy of itself and returns at once: its work shows.
        self.assertEqual(self.wine(os.path.join(folder, "uninstall.exe"), "/S"), 0)
        # The note stays: its data file and its history, as the note left it.
        wait_until(lambda: sorted(os.listdir(folder)) == ["vokil-history", "vokil.dat"],
                   timeout=DEADLINE * 3, what="the uninstaller to remove the program")
        self.assertEqual({f.name: f.read() for f in history_files(note)}, history)
        wait_until(lambda: self.registry(UNINSTALL) is None, what="the uninstall entry to go")
        self.assertFalse(os.path.exists(shortcut))
        self.assertEqual(note.read_data().text, "installed")

    def test_asked_for_it_the_install_starts_the_note_at_login(self):
        installer = installer_path()
        self.wine("reg", "delete", RUN, "/v", "vokil", "/f")
        # NSIS takes /D= as the rest of its command line, unquoted: a folder without spaces.
        target = os.path.join(self.folder, "my-notes")
        self.assertEqual(self.wine(installer, "/S", "/STARTATLOGIN", "/D=" + windows_path(target)),
                         0)
        self.assertTrue(os.path.isfile(os.path.join(target, "vokil.exe")))
        run = self.registry(RUN) or {}
        expected = '"\\"%s\\\\vokil.exe\\""' % windows_path(target).replace("\\", "\\\\")
        self.assertEqual(run.get("vokil", "").lower(), expected.lower())
        self.assertEqual(self.wine(os.path.join(target, "uninstall.exe"), "/S"), 0)
        wait_until(lambda: not os.path.exists(target), timeout=DEADLINE * 3,
                   what="the uninstaller to remove the empty folder")
        wait_until(lambda: "vokil" not in (self.registry(RUN) or {}),
                   what="the login start to go with the program")


if __name__ == "__main__":
    unittest.main()

"""The note's earlier versions, as a user meets them: typed, restarted, the text replaced, an
earlier version brought back from the context menu by keyboard alone, and Ctrl+Z taking the
restore back; and a folder shared by two machines, where each keeps its own history, neither
takes the other's files for conflict copies, and the list holds both. Run on both desktops:
test_versions (the Linux program), test_wine_versions (vokil.exe).
"""

import glob
import os
import shutil

from harness import GuiTestCase, data_file_bytes, wait_until

HISTORY = "vokil-history"
TITLE = "以前の版"
GEOMETRY = "6810,4500,1455,2280"


def versions(note):
    """The history's versions of the text, oldest first: (name, text) pairs, the text as the
    file holds it after its UTF-8 mark, which each must have."""
    folder = os.path.join(note.folder, HISTORY)
    found = []
    # By the time in the name, then its number: "…-2_" comes after the first of its second.
    def order(name):
        stamp, _, rest = name.partition("_")
        second, _, number = stamp[9:].partition("-")
        return (stamp[:8], second, int(number or 1), rest)
    for name in sorted(os.listdir(folder), key=order):
        if not name.endswith(".txt"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        assert raw.startswith(b"\xef\xbb\xbf"), name
        found.append((name, raw[3:].decode("utf-8")))
    return found


def program_folder(note):
    return sorted([HISTORY, os.path.basename(note.program), "vokil.dat"])


class VersionsTest(GuiTestCase):
    def open_versions(self, note):
        """The context menu by the Menu key, 「以前の版(&H)…」 by its access key; the dialog."""
        note.focus()
        note.wait_active()
        note.key("Menu")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key("h")
        return wait_until(lambda: next((w for w in self.x.windows_of(note.process.pid)
                                        if self.x.mapped(w) and self.x.title(w) == TITLE), None),
                          what="the list of earlier versions")

    def wait_text(self, note, text):
        wait_until(lambda: note.read_data().text == text, what=f"the autosave of {text!r}")

    def test_an_earlier_version_comes_back_from_the_menu_and_ctrl_z_takes_it_back(self):
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "monday"))
        note.start()
        note.wait_window()
        note.wait_active()
        note.key("ctrl+End")
        note.type(" tuesday")
        self.wait_text(note, "monday tuesday")
        note.close_and_wait()
        # The first write kept the text the note started with.
        self.assertEqual([text for _, text in versions(note)], ["monday"])

        note.start()
        note.wait_window()
        note.wait_active()
        note.key("ctrl+a")
        note.type("replaced")
        self.wait_text(note, "replaced")
        # What the selection replaced became a version before the typing took it.
        self.assertEqual([text for _, text in versions(note)], ["monday", "monday tuesday"],
                         versions(note))

        dialog = self.open_versions(note)
        # Newest first: Down to the oldest, Return brings it back.
        note.key("Down", "Return")
        wait_until(lambda: not self.x.exists(dialog) or not self.x.mapped(dialog),
                   what="the dialog to close")
        self.wait_text(note, "monday")
        # The text it replaced is a version too.
        self.assertEqual([text for _, text in versions(note)],
                         ["monday", "monday tuesday", "replaced"])
        self.assertTrue(versions(note)[-1][0].endswith("_restoring.txt"), versions(note))

        note.focus()
        note.wait_active()
        note.key("ctrl+z")
        self.wait_text(note, "replaced")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "replaced")
        # The program's folder holds the program, the data file and the history only.
        self.assertEqual(sorted(os.listdir(note.folder)), program_folder(note))

    def test_escape_closes_the_list_without_a_change(self):
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "kept"))
        note.start()
        note.wait_window()
        note.wait_active()
        note.key("ctrl+End")
        note.type(" as is")
        self.wait_text(note, "kept as is")
        dialog = self.open_versions(note)
        note.key("Escape")
        wait_until(lambda: not self.x.exists(dialog) or not self.x.mapped(dialog),
                   what="the dialog to close")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "kept as is")

    def test_two_machines_in_one_folder_keep_both_histories_and_take_neither_for_a_conflict(self):
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "from here"))
        # Each machine keeps its name in its own state folder: $XDG_STATE_HOME/vokil on Linux;
        # under Wine, whose profile sets %LOCALAPPDATA%, the one folder of the prefix, whose
        # name file the test writes as the other machine's would read.
        wine = getattr(self.desktop, "wine", None)

        def machine(name):
            if wine is None:
                state = os.path.join(self.folder, name)
                return os.path.join(state, "vokil", "machine-name"), {"XDG_STATE_HOME": state}
            users = [u for u in glob.glob(os.path.join(wine.path, "drive_c", "users", "*"))
                     if os.path.basename(u) != "Public"]
            return os.path.join(users[0], "AppData", "Local", "vokil", "machine-name"), None

        def as_machine(name_file, name):
            if wine is not None:
                os.makedirs(os.path.dirname(name_file), exist_ok=True)
                with open(name_file, "w") as f:
                    f.write(name + "\n")

        here_name, here = machine("state-here")
        there_name, there = machine("state-there")
        def type_a_line(env, line):
            note.start(env=env)
            note.wait_window()
            note.wait_active()
            note.key("ctrl+End")
            before = note.read_data().text
            note.type("\n" + line)
            self.wait_text(note, before + "\n" + line)
            note.close_and_wait()

        as_machine(here_name, "here-aaaaaa")
        type_a_line(here, "one")
        as_machine(there_name, "there-bbbbbb")
        type_a_line(there, "two")
        # A sync tool's conflict copy of a history file, as Syncthing names one.
        history = os.path.join(note.folder, HISTORY)
        first = sorted(n for n in os.listdir(history) if n.endswith(".txt"))[0]
        clash = first.replace(".txt", ".sync-conflict-20270101-000000-ABCDEFG.txt")
        shutil.copy(os.path.join(history, first), os.path.join(history, clash))
        as_machine(here_name, "here-aaaaaa")
        type_a_line(here, "three")

        names = [name for name, _ in versions(note)]
        machines = {name.split("_")[1] for name in names if "sync-conflict" not in name}
        self.assertEqual(len(machines), 2, names)
        with open(here_name) as f:
            self.assertIn(f.read().strip(), machines)
        # Nothing of the history came into the note, and the copy of a history file stayed.
        self.assertEqual(note.read_data().text, "from here\none\ntwo\nthree")
        self.assertTrue(os.path.exists(os.path.join(history, clash)))
        self.assertEqual(sorted(os.listdir(note.folder)), program_folder(note))


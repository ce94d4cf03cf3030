"""The text area's context menu (the settings in the desktop's text editor, the version), the
keys Ctrl+Y and F5, and StayOnTop changed while the note runs, on the same X window.

The editor is the desktop's default application for text/plain, as the user's own
$XDG_CONFIG_HOME/mimeapps.list names it: the test's session points it at a small desktop entry
of its own whose program records the argument it was given and saves an edit of the file, as a
user would in the editor. Nothing in the program knows of the test.
"""

import datetime
import os
import stat
import subprocess
import unittest

from harness import CAPTION, GuiTestCase, data_file_bytes, wait_until

ABOVE = "_NET_WM_STATE_ABOVE"
GEOMETRY = "6810,4500,1455,2280"

STAND_IN = """#!/bin/sh
# Records the one argument it was given, then saves the edit the test prepared over it.
printf '%s\\n' "$#" "$1" > "$VOKIL_TEST_RECORD.part" && mv "$VOKIL_TEST_RECORD.part" "$VOKIL_TEST_RECORD"
cat "$VOKIL_TEST_EDIT" > "$1.saving" && mv "$1.saving" "$1"
"""


# The desktop's terminal (x-terminal-emulator): records how it was asked to run a program, then
# runs it, as Debian's terminals take it after -e.
TERMINAL = """#!/bin/sh
printf '%s\\n' "$@" > "$VOKIL_TEST_TERMINAL.part" && mv "$VOKIL_TEST_TERMINAL.part" "$VOKIL_TEST_TERMINAL"
[ "$1" = -e ] && shift && exec "$@"
"""


class MenuTest(GuiTestCase):
    def editor_session(self):
        """A session whose default text/plain application is the stand-in; returns the extra
        environment and the paths of the record and of the edit it saves."""
        root = os.path.join(self.folder, "session with spaces")
        config = os.path.join(root, "config")
        applications = os.path.join(root, "data", "applications")
        os.makedirs(config)
        os.makedirs(applications)
        program = os.path.join(root, "stand-in editor.sh")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, stat.S_IRWXU)
        with open(os.path.join(applications, "vokil-test-editor.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Stand-in editor\n"
                    f'Exec="{program}" %f\nMimeType=text/plain;\n')
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=missing.desktop;vokil-test-editor.desktop;\n")
        record = os.path.join(root, "record")
        edit = os.path.join(root, "edit")
        env = {"XDG_CONFIG_HOME": config, "XDG_DATA_HOME": os.path.join(root, "data"),
               "VOKIL_TEST_RECORD": record, "VOKIL_TEST_EDIT": edit}
        return env, record, edit

    def terminal_session(self, with_terminal):
        """A session whose first default text/plain application runs in a terminal (as Debian's
        vim does) and whose second is the stand-in; the programs on PATH are the few the
        stand-ins need, and a stand-in terminal when `with_terminal`. Returns the environment,
        the record of the stand-in started as the second editor and of the terminal."""
        env, record, edit = self.editor_session()
        root = os.path.dirname(record)
        with open(edit, "wb") as f:
            f.write(data_file_bytes("12,0,1,0", GEOMETRY, "edited in the editor"))
        programs = os.path.join(root, "bin")
        os.makedirs(programs)
        for tool in ("mv", "cat"):
            os.symlink(os.path.join("/usr/bin", tool), os.path.join(programs, tool))
        if with_terminal:
            terminal = os.path.join(programs, "x-terminal-emulator")
            with open(terminal, "w") as f:
                f.write(TERMINAL)
            os.chmod(terminal, stat.S_IRWXU)
        # The editor that needs a terminal is the stand-in too, recording where the first does.
        in_terminal = os.path.join(root, "terminal editor.sh")
        with open(in_terminal, "w") as f:
            f.write(STAND_IN.replace("VOKIL_TEST_RECORD", "VOKIL_TEST_IN_TERMINAL"))
        os.chmod(in_terminal, stat.S_IRWXU)
        applications = os.path.join(env["XDG_DATA_HOME"], "applications")
        with open(os.path.join(applications, "vokil-test-vim.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vim\nTerminal=true\n"
                    f'Exec="{in_terminal}" %F\nMimeType=text/plain;\n')
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "text/plain=vokil-test-vim.desktop;vokil-test-editor.desktop;\n")
        env.update({"PATH": programs, "VOKIL_TEST_IN_TERMINAL": os.path.join(root, "in terminal"),
                    "VOKIL_TEST_TERMINAL": os.path.join(root, "terminal")})
        return env, record

    def edit_settings(self, env):
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "before"))
        note.start(env=env)
        window = note.wait_window()
        self.open_menu_entry(note, 2)
        wait_until(lambda: ABOVE in self.x.state(window), what="the saved edit to apply")
        note.close_and_wait()
        return note

    def test_an_editor_that_needs_a_terminal_runs_in_the_desktops_terminal(self):
        env, record = self.terminal_session(with_terminal=True)
        note = self.edit_settings(env)
        with open(env["VOKIL_TEST_TERMINAL"]) as f:
            asked = f.read().splitlines()
        self.assertEqual(asked[:2], ["-e", os.path.join(os.path.dirname(record),
                                                        "terminal editor.sh")])
        self.assertEqual([os.path.realpath(a) for a in asked[2:]],
                         [os.path.realpath(note.data_path)])
        self.assertTrue(os.path.exists(env["VOKIL_TEST_IN_TERMINAL"]))
        self.assertFalse(os.path.exists(record), "the next editor was started too")

    def test_without_a_terminal_such_an_editor_is_passed_over_for_the_next(self):
        env, record = self.terminal_session(with_terminal=False)
        note = self.edit_settings(env)
        self.assertFalse(os.path.exists(env["VOKIL_TEST_IN_TERMINAL"]),
                         "the editor that needs a terminal was started without one")
        with open(record) as f:
            self.assertEqual(os.path.realpath(f.read().splitlines()[1]),
                             os.path.realpath(note.data_path))

    def open_menu_entry(self, note, ups):
        """Opens the text area's context menu with the Menu key and picks the entry `ups` from
        the bottom by keyboard."""
        note.focus()
        note.wait_active()
        note.key("Menu")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key(*(["Up"] * ups), "Return")

    def test_edit_settings_opens_the_notes_own_file_and_the_saved_edit_applies(self):
        env, record, edit = self.editor_session()
        with open(edit, "wb") as f:
            f.write(data_file_bytes("12,0,1,0", GEOMETRY, "edited in the editor"))
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "before"))
        note.start(env=env)
        window = note.wait_window()
        self.assertNotIn(ABOVE, self.x.state(window))

        self.open_menu_entry(note, 2)
        wait_until(lambda: os.path.exists(record), what="the text editor to be started")
        with open(record) as f:
            count, argument = f.read().splitlines()
        self.assertEqual(count, "1", "the path must come as one argument")
        self.assertEqual(os.path.realpath(argument), os.path.realpath(note.data_path))

        # What the user saved in the editor is taken at once: StayOnTop, on the same window.
        wait_until(lambda: ABOVE in self.x.state(window), what="the saved edit to apply")
        self.assertEqual(note.main_windows(), [window])
        note.close_and_wait()
        self.assertEqual(note.read_raw(), data_file_bytes("12,0,1,0", GEOMETRY,
                                                          "edited in the editor"))

    def test_the_version_entry_shows_a_message_that_the_note_outlives(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "kept"))
        self.open_menu_entry(note, 1)
        dialog = note.wait_dialog()
        self.assertEqual(self.x.title(dialog), "ヴォキルのバージョン情報")
        wait_until(lambda: self.x.active_window() == dialog, what="the message to have the focus")
        self.x.xdotool("key", "Return")
        wait_until(lambda: not note.dialogs(), what="the message to close")
        note.close_and_wait()
        self.assertEqual(note.read_raw(), data_file_bytes("12,0,0,0", GEOMETRY, "kept"))


def exec_program(entry):
    """The program of an autostart entry's Exec, read as the desktop entry rules say: the
    string escapes undone, then the first argument unquoted, then %% as %."""
    for line in entry.splitlines():
        if not line.startswith("Exec="):
            continue
        value = line[len("Exec="):].replace("\\\\", "\\")
        if not value.startswith('"'):
            return value.split(" ")[0].replace("%%", "%")
        program, i = "", 1
        while value[i] != '"':
            if value[i] == "\\":
                i += 1
            program += value[i]
            i += 1
        return program.replace("%%", "%")
    return None


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class LoginStartTest(GuiTestCase):
    """ログイン時に起動: the user's autostart entry names this very program, and the entry's
    mark is what the autostart folder holds, whoever wrote it."""

    def session(self):
        config = os.path.join(self.folder, "config $HOME 100%")
        os.makedirs(config)
        return {"XDG_CONFIG_HOME": config}, os.path.join(config, "autostart", "vokil.desktop")

    def choose(self, note):
        note.focus()
        note.wait_active()
        note.key("Menu")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key("l")  # the entry's access key

    def test_the_entry_starts_this_program_at_login_and_stops_it(self):
        env, entry = self.session()
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        # The note runs from a folder whose name a desktop entry must quote.
        os.rename(note.folder, note.folder + " $x \"q\"")
        note.folder += " $x \"q\""
        note.program = os.path.join(note.folder, "vokil")
        note.data_path = os.path.join(note.folder, "vokil.dat")
        note.start(env=env)
        note.wait_window()
        self.choose(note)
        wait_until(lambda: os.path.exists(entry), what="the autostart entry to be written")
        with open(entry, encoding="utf-8") as f:
            written = f.read()
        self.assertEqual(exec_program(written), note.program)
        self.assertIn("\nType=Application\n", written)
        subprocess.run(["desktop-file-validate", entry], check=True)

        self.choose(note)
        wait_until(lambda: not os.path.exists(entry), what="the autostart entry to be removed")
        note.close_and_wait()
        # The choice lives in the desktop, not in the note's file.
        self.assertEqual(note.read_data().settings, "12,0,0,0")

    def test_the_mark_is_what_the_autostart_folder_holds(self):
        env, entry = self.session()
        os.makedirs(os.path.dirname(entry))
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        # Another copy's entry: this note is not started at login, so the choice takes it over.
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vokil\nExec=/opt/other/vokil\n")
        note.start(env=env)
        note.wait_window()
        self.choose(note)
        wait_until(lambda: exec_program(read_text(entry)) == note.program,
                   what="the entry to start this note")
        # An entry for this note written meanwhile by someone else (the install's autostart
        # component writes the same): the mark is on, so the choice removes it.
        with open(entry, "w") as f:
            f.write(f'[Desktop Entry]\nType=Application\nName=Vokil\nExec="{note.program}"\n')
        self.choose(note)
        wait_until(lambda: not os.path.exists(entry), what="the autostart entry to be removed")
        note.close_and_wait()


def stamp(moment):
    return f"{moment.hour}:{moment.minute:02d} {moment.year}/{moment.month:02d}/{moment.day:02d}"


class KeysTest(GuiTestCase):
    def test_ctrl_y_redoes_and_f5_types_the_time_and_date(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, ""))
        note.focus()
        note.wait_active()
        note.type("abc")
        note.key("ctrl+z")
        note.key("ctrl+y")
        note.type(" ")
        before = datetime.datetime.now()
        note.key("F5")
        note.type("|")
        note.close_and_wait()
        after = datetime.datetime.now()
        text = note.read_data().text
        # The minute may turn between the key and the reading of the clock.
        self.assertIn(text, {f"abc {stamp(before)}|", f"abc {stamp(after)}|"})


class StayOnTopLiveTest(GuiTestCase):
    def edit(self, note, settings):
        temporary = note.data_path + ".editing"
        with open(temporary, "wb") as f:
            f.write(data_file_bytes(settings, GEOMETRY, "text"))
        os.rename(temporary, note.data_path)

    def test_the_same_window_goes_on_top_and_back(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        window = note.window
        note.focus()
        note.wait_active()
        self.edit(note, "12,0,1,0")
        wait_until(lambda: ABOVE in self.x.state(window), what="the note to stay on top")
        self.assertEqual(note.main_windows(), [window])
        self.assertEqual(self.x.active_window(), window, "the note kept the keyboard")
        self.edit(note, "12,0,0,0")
        wait_until(lambda: ABOVE not in self.x.state(window), what="the note to be on top no more")
        self.assertEqual(note.main_windows(), [window])
        self.assertEqual(self.x.active_window(), window, "the note kept the keyboard")
        note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

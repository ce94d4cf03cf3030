"""What a screen reader finds in the note, read as one reads it: at-spi2-core's bus on the test's
own session bus and Xvfb, and pyatspi reading the tree and its events. The window is a frame
named by the caption, the text area a text with a name whose text is the note's, and a notice
is announced as a notification showing with its words."""

import os
import signal
import subprocess
import unittest

from harness import CAPTION, GuiTestCase, data_file_bytes, wait_until

GEOMETRY = "6810,4500,1455,2280"
TEXT_AREA_NAME = "付箋の本文"
LOGIN_START_FAILED = "ログイン時の起動を切り替えられませんでした"
# The earlier versions' dialog as a screen reader names its parts.
VERSIONS_TITLE = "以前の版"
VERSION_LIST_NAME = "以前の版の一覧"
VERSION_TEXT_NAME = "選んだ版の内容"
RESTORE_NAME = "この版に戻す"


class AccessibilityTest(GuiTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for tool in ("dbus-daemon", "/usr/libexec/at-spi-bus-launcher"):
            if not os.access(tool, os.X_OK) and subprocess.run(["which", tool],
                                                               capture_output=True).returncode:
                raise unittest.SkipTest(f"{tool} is missing (at-spi2-core, dbus-daemon)")
        env = cls.desktop.env
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=1"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        cls.addClassCleanup(cls._end_group, bus)
        address = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The accessibility bus, and Qt told to talk to it without a desktop's settings.
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        cls.addClassCleanup(cls._end_group, launcher)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # pyatspi finds the accessibility bus through the session bus when it is imported.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"):
            os.environ[name] = env[name]
        try:
            import pyatspi
            from gi.repository import GLib
        except ImportError as missing:
            raise unittest.SkipTest(f"python3-pyatspi is missing: {missing}")
        cls.pyatspi = pyatspi
        cls.GLib = GLib
        cls.context = GLib.MainContext.default()

    @staticmethod
    def _end_group(process):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def note_application(self, note):
        """The note's application in the accessibility tree, once it is there."""
        def found():
            for application in self.pyatspi.Registry.getDesktop(0):
                if application is not None and application.get_process_id() == note.process.pid:
                    return application
            return None
        return wait_until(found, what="the note to join the accessibility bus")

    def find(self, root, role):
        """The first object of `role` at or under `root`, depth first."""
        if root.getRoleName() == role:
            return root
        for child in root:
            if child is not None:
                hit = self.find(child, role)
                if hit is not None:
                    return hit
        return None

    def find_named(self, root, name):
        """The first object named `name` at or under `root`, depth first."""
        if root.name == name:
            return root
        for child in root:
            if child is not None:
                hit = self.find_named(child, name)
                if hit is not None:
                    return hit
        return None

    def test_the_earlier_versions_dialog_names_its_list_its_text_and_its_button(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "最初の版"))
        note.wait_active()
        note.key("ctrl+End")
        note.type(" and on")
        wait_until(lambda: note.read_data().text == "最初の版 and on", what="the autosave")
        application = self.note_application(note)
        note.key("Menu")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key("h")

        def dialog():
            for window in application:
                if window is not None and window.getRoleName() == "dialog" \
                        and window.name == VERSIONS_TITLE:
                    return window
            return None
        shown = wait_until(dialog, what="the versions' dialog in the accessibility tree")
        listing = wait_until(lambda: self.find_named(shown, VERSION_LIST_NAME),
                             what="the list's name")
        self.assertIsNotNone(listing)
        text = wait_until(lambda: self.find_named(shown, VERSION_TEXT_NAME),
                          what="the version's text's name")
        # The selected (only) version's text, as a screen reader reads it.
        wait_until(lambda: text.queryText().getText(0, -1) == "最初の版",
                   what="the selected version's text")
        self.assertIsNotNone(self.find_named(shown, RESTORE_NAME), "no restore button named")
        note.key("Escape")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "最初の版 and on")

    def test_the_frame_is_named_by_the_caption_and_the_text_says_the_note(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "読み上げる付箋"))
        application = self.note_application(note)
        frame = wait_until(lambda: self.find(application, "frame"), what="the note's frame")
        self.assertEqual(frame.name, CAPTION)
        text = self.find(frame, "text")
        self.assertIsNotNone(text, "no text in the frame")
        self.assertEqual(text.name, TEXT_AREA_NAME)
        wait_until(lambda: text.queryText().getText(0, -1) == "読み上げる付箋",
                   what="the text's text to be the note's")
        note.close_and_wait()

    def test_a_notice_is_announced_as_it_shows(self):
        # A login start that cannot be written: the config folder is a file.
        config = os.path.join(self.folder, "config-is-a-file")
        with open(config, "w") as f:
            f.write("not a folder")
        announced = []

        def heard(event):
            try:
                if event.detail1 == 1 and event.source.getRoleName() == "notification":
                    announced.append(event.source.name)
            except self.GLib.Error:
                pass  # an object gone before its event was read: a closed menu's entry

        self.pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing")
        self.addCleanup(self.pyatspi.Registry.deregisterEventListener, heard,
                        "object:state-changed:showing")
        note = self.make_note(data_file_bytes("12,0,0,0", GEOMETRY, "text"))
        note.start(env={"XDG_CONFIG_HOME": config})
        note.wait_window()
        self.note_application(note)
        note.focus()
        note.wait_active()
        note.key("Menu")
        wait_until(lambda: [w for w in self.x.windows_of(note.process.pid)
                            if w != note.window and self.x.mapped(w)],
                   what="the context menu to show")
        note.key("l")

        def told():
            while self.context.pending():
                self.context.iteration(False)
            return [name for name in announced if name.startswith(LOGIN_START_FAILED)]
        wait_until(told, what="the notice to be announced")
        note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

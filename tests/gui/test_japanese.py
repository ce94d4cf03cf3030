"""What Japanese users expect of the note: the font size by the usual gestures, saved with the
note; a word when the typing limit refuses characters; emoji in colour beside kanji; and a note
brought back onto the screen lands beside the desktop's panels, not under them."""

import subprocess
import unittest

from harness import GuiTestCase, data_file_bytes, settled, twips, wait_until

GEOMETRY = "6810,4500,1455,2280"  # a 454 x 300 frame at (152, 97)


def font_size_of(note):
    return note.read_data().settings.split(",")[0]


def screen_pixels(desktop, x, y, w, h):
    """The screen's pixels in a rectangle, as (r, g, b) byte triples."""
    raw = subprocess.run(
        ["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        check=True, timeout=20).stdout
    return [raw[i:i + 3] for i in range(0, len(raw) - 2, 3)]


class FontSizeTest(GuiTestCase):
    CASES = [
        # the size in the file, what the user does (keys pressed, or ("wheel", button, times)
        # with Ctrl held), the size saved
        ("12", [("ctrl+plus",), ("ctrl+plus",)], "16"),
        ("12", [("ctrl+equal",)], "14"),
        ("12", [("ctrl+shift+semicolon",)], "14"),
        ("12", [("ctrl+KP_Add",)], "14"),
        ("12", [("ctrl+minus",), ("ctrl+minus",)], "10.5"),
        ("12", [("ctrl+KP_Subtract",)], "11"),
        ("36", [("ctrl+0",)], "12"),
        ("13", [("ctrl+plus",)], "14"),
        ("12", [("ctrl+plus",), ("ctrl+plus",), ("ctrl+0",)], "12"),
        ("12", [("wheel", "4", 3)], "18"),
        ("12", [("wheel", "5", 1)], "11"),
    ]

    def act(self, note, action):
        if action[0] == "wheel":
            _, button, times = action
            self.x.xdotool("keydown", "ctrl")
            try:
                self.x.xdotool("click", "--repeat", str(times), button)
            finally:
                self.x.xdotool("keyup", "ctrl")
        else:
            note.key(*action)

    def test_gestures_change_the_saved_size(self):
        for start, actions, expected in self.CASES:
            with self.subTest(start=start, actions=actions):
                note = self.start_note(data_file_bytes(f"{start},0,0,0", GEOMETRY, "文字の大きさ"))
                note.wait_active()
                x, y, w, h = self.x.client_geometry(note.window)
                self.x.xdotool("mousemove", str(x + w // 2), str(y + h // 2))
                for action in actions:
                    self.act(note, action)
                note.close_and_wait()
                data = note.read_data()
                self.assertEqual(data.settings, f"{expected},0,0,0")
                self.assertEqual(data.text, "文字の大きさ", "a gesture typed into the note")

    def test_a_new_size_is_saved_without_closing(self):
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, "メモ"))
        note.wait_active()
        note.key("ctrl+plus")
        self.assertEqual(settled(lambda: font_size_of(note), "14"), "14",
                         "the new size did not reach the file while the note stayed open")


class TypingLimitNoticeTest(GuiTestCase):
    def notice_shown(self, note):
        """Whether the bottom rows of the text area show the notice's tool-tip colour, which
        the text and the white page do not have."""
        x, y, w, h = self.x.client_geometry(note.window)
        rows = 6
        pixels = screen_pixels(self.desktop, x, y + h - rows, w, rows)
        tinted = sum(1 for r, g, b in pixels if r > 200 and g > 200 and b < r - 15)
        return tinted > len(pixels) // 2

    def test_a_paste_past_the_limit_tells_and_leaves_the_keyboard_in_the_text(self):
        original = "あ" * 6000
        note = self.start_note(data_file_bytes("12,0,0,0", GEOMETRY, original))
        note.wait_active()
        self.assertFalse(self.notice_shown(note), "a notice before anything was refused")
        note.key("ctrl+a", "ctrl+c", "ctrl+End", "ctrl+v")  # 6000 into room for 4000
        wait_until(lambda: self.notice_shown(note), what="the typing limit's notice")
        self.assertEqual(note.dialogs(), [], "the limit opened a dialog")
        wait_until(lambda: not self.notice_shown(note), what="the notice to go away by itself")
        self.assertEqual(self.x.active_window(), note.window)
        note.key("BackSpace")
        note.type("z")
        note.close_and_wait()
        self.assertEqual(note.read_data().text, "あ" * 9999 + "z")


class EmojiTest(GuiTestCase):
    def test_an_emoji_shows_in_colour_beside_a_kanji(self):
        # At 48 points the smiling face's yellow is plain to see, where a font without colour
        # draws it in the text's black.
        note = self.start_note(data_file_bytes("48,0,0,0", GEOMETRY, "😀漢", "utf-8-bom"))
        note.wait_active()
        x, y, w, h = self.x.client_geometry(note.window)

        def yellow():
            return sum(1 for r, g, b in screen_pixels(self.desktop, x, y, w, h // 2)
                       if r > 200 and g > 150 and b < 100)
        wait_until(lambda: yellow() > 200, what="the emoji in colour")
        note.close_and_wait()


class WorkAreaTest(GuiTestCase):
    # A panel along the top (80 pixels) and one along the left (100 pixels) of the 1280 x 1024
    # screen: the work area is (100, 80) 1180 x 944.
    STRUT = "100,0,80,0,0,1023,0,0,0,1279,0,0"
    WORK_AREA = "100, 80, 1180, 944"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        process, panel = cls.desktop.spawn_other_window("panel", 0, 0)
        cls.addClassCleanup(lambda: process.kill())
        cls.x.run("xprop", "-id", str(panel), "-f", "_NET_WM_STRUT_PARTIAL", "32c",
                  "-set", "_NET_WM_STRUT_PARTIAL", cls.STRUT)
        # openbox keeps a work area for each desktop; the panel and the notes are on the first.
        wait_until(lambda: (cls.x.prop("root", "_NET_WORKAREA") or "").startswith(cls.WORK_AREA + ","),
                   what="openbox to take the panel's strut into its work area")

    CASES = [
        # the frame saved (left, top, width, height in pixels), where the note shows it
        ("off above and left", (-2000, -1333, 454, 300), (100, 80, 454, 300)),
        ("off below and right", (3000, 2000, 454, 300), (826, 724, 454, 300)),
        ("larger than the work area", (0, 0, 1280, 1024), (100, 80, 1180, 944)),
        # partly off the screen's right edge with its title bar in reach: kept as read
        ("partly on the screen", (1000, 300, 454, 300), (1000, 300, 454, 300)),
    ]

    def test_a_rescued_note_lands_inside_the_work_area(self):
        for name, (left, top, width, height), expected in self.CASES:
            with self.subTest(name):
                geometry = f"{twips(width)},{twips(height)},{twips(top)},{twips(left)}"
                note = self.start_note(data_file_bytes("12,0,0,0", geometry, "パネル"))
                self.assertEqual(note.wait_frame(expected), expected)
                note.close_and_wait()


if __name__ == "__main__":
    unittest.main()

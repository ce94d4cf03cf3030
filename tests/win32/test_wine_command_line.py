"""vokil.exe under Wine: --help, --version and /? answer without opening the note, into the
standard output the program was given, or in a message box when it was given none; an unknown
option ends it with status 2 and says so on standard error."""

import os
import subprocess
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from harness import CAPTION, DEADLINE, GuiTestCase, wait_until  # noqa: E402

VERSION = os.environ.get("VOKIL_VERSION", "")


class CommandLineTest(GuiTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The prefix's first program starts Wine's own services and can take long: a start
        # that waits for nothing of the note's, so that the tests' starts are the usual ones.
        cls.desktop.run_windows_program("cmd", "/c", "exit", timeout=3 * DEADLINE)

    def run_program(self, *args, output=subprocess.PIPE):
        result = subprocess.run(self.desktop.wine.command(self.program, *args), env=self.desktop.env,
                                stdout=output, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                cwd=self.folder, timeout=3 * DEADLINE)  # the file's first Wine start is slow
        return (result.returncode, (result.stdout or b"").decode("utf-8"),
                result.stderr.decode("utf-8"))

    def assert_no_note(self):
        self.assertEqual(self.x.xdotool("search", "--name", f"^{CAPTION}", check=False).split(), [])
        self.assertEqual(os.listdir(self.folder), [], "nothing written beside the program's run")

    def test_answers_into_the_standard_output_given(self):
        for args in (["--version"], ["--help"], ["/?"], ["--version", "--bogus"]):
            with self.subTest(args=args):
                status, out, err = self.run_program(*args)
                self.assertEqual(status, 0, err)
                if args[0] == "--version":
                    self.assertEqual(out, f"vokil {VERSION}\n")
                else:
                    self.assertIn("使い方: vokil [--help | --version]", out)
                    self.assertIn("--version", out.split("\n", 3)[-1])
                self.assert_no_note()

    def test_an_unknown_option_or_argument_ends_with_status_2(self):
        for args in (["--bogus"], ["-display", ":0"], ["note.txt"], ["--"]):
            with self.subTest(args=args):
                status, out, err = self.run_program(*args)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertIn("vokil: ", err)
                self.assertIn(args[0], err)
                self.assert_no_note()

    def test_without_an_output_the_answer_is_a_message_box(self):
        process = subprocess.Popen(self.desktop.wine.command(self.program, "--version"),
                                   env=self.desktop.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                   cwd=self.folder)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        box = wait_until(lambda: self.desktop._managed_by_title(process, "ヴォキル"),
                         what="the message box with the version")
        self.assertIsNone(process.poll(), "the program waits for the message box")
        self.x.run("wmctrl", "-i", "-c", "0x%x" % box)  # the window manager's close
        self.assertEqual(process.wait(timeout=DEADLINE), 0)
        self.assert_no_note()


if __name__ == "__main__":
    unittest.main()

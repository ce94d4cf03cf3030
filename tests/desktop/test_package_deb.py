"""The Debian package: CPack makes a .deb holding /usr/bin/vokil, the launcher, the icons, the
AppStream metainfo, the manual page and the copyright; lintian finds no error in it, and its
metadata validates. Unpacked (dpkg-deb -x, nothing installed into this machine) into a folder
made read-only, the program runs as an ordinary user with a home of its own: it shows its
window, takes typing, and at the close saves the note into that user's own data folder."""

import glob
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from desktop_entry import read_entry  # noqa: E402

ARGS = None  # --build, --source, --program, read in main()
USER = "nobody"
APPSTREAM_ID = "io.github.vokil.vokil"
PACKAGE_FILES = sorted([
    "usr/bin/vokil",
    "usr/share/applications/vokil.desktop",
    "usr/share/doc/vokil/changelog.gz",
    "usr/share/doc/vokil/copyright",
    *["usr/share/icons/hicolor/%dx%d/apps/vokil.png" % (n, n) for n in (16, 24, 32, 48, 64, 128, 256)],
    "usr/share/icons/hicolor/scalable/apps/vokil.svg",
    "usr/share/man/man1/vokil.1.gz",
    "usr/share/metainfo/%s.metainfo.xml" % APPSTREAM_ID,
])
SAVE_FAILING = "保存できません"


def need(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        raise unittest.SkipTest("not installed: " + " ".join(missing))


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=170, **kwargs)


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read(), re.M).group(1)


def as_user(home):
    """The folders a user owns, for a home made by root."""
    entry = pwd.getpwnam(USER)
    for folder, dirs, files in os.walk(home):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            os.lchown(name, entry.pw_uid, entry.pw_gid)
    return entry


def make_read_only(tree):
    for folder, dirs, files in os.walk(tree):
        for name in [folder] + [os.path.join(folder, n) for n in files]:
            mode = os.lstat(name).st_mode
            os.chmod(name, stat.S_IMODE(mode) & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        need("cpack", "dpkg-deb", "dpkg-shlibdeps")
        cls.root = tempfile.mkdtemp(prefix="vokil-deb-")
        os.chmod(cls.root, 0o755)  # the user the program runs as walks through it
        made = run("cpack", "-G", "DEB", "--config",
                   os.path.join(ARGS.build, "CPackConfig.cmake"), "-B",
                   os.path.join(cls.root, "out"), cwd=cls.root)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout.decode() + made.stderr.decode())
        packages = glob.glob(os.path.join(cls.root, "out", "vokil_*.deb"))
        if len(packages) != 1:
            raise AssertionError("cpack made one .deb: %r" % packages)
        cls.package = packages[0]
        cls.tree = os.path.join(cls.root, "tree")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.tree], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.package, name).stdout.decode().strip()

    def test_holds_the_program_and_its_desktop_files_under_usr(self):
        listing = run("dpkg-deb", "-c", self.package).stdout.decode().splitlines()
        files = sorted(line.split()[-1][2:] for line in listing if not line.startswith("d"))
        self.assertEqual(files, PACKAGE_FILES)
        self.assertTrue(all(" root/root " in line for line in listing), "owned by root")
        self.assertEqual(self.field("Package"), "vokil")
        self.assertEqual(self.field("Version"), project_version(ARGS.build))
        self.assertEqual(os.path.basename(self.package),
                         "vokil_%s_amd64.deb" % project_version(ARGS.build))
        depends = self.field("Depends")
        for library in ("libqt6widgets6", "libqt6gui6", "libxcb-xinput0"):
            self.assertIn(library, depends)

    def test_lintian_finds_no_error(self):
        need("lintian")
        result = run("lintian", "--no-tag-display-limit", self.package)
        output = result.stdout.decode() + result.stderr.decode()
        errors = [line for line in output.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], output)

    def test_metadata_validates(self):
        need("appstreamcli", "desktop-file-validate", "man")
        metainfo = os.path.join(self.tree, "usr/share/metainfo/%s.metainfo.xml" % APPSTREAM_ID)
        valid = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        self.assertEqual(valid.returncode, 0, valid.stdout.decode() + valid.stderr.decode())
        with open(metainfo, encoding="utf-8") as f:
            xml = f.read()
        self.assertIn('<summary xml:lang="ja">', xml)
        self.assertIn('<release version="%s"' % project_version(ARGS.build), xml)

        launcher = os.path.join(self.tree, "usr/share/applications/vokil.desktop")
        valid = run("desktop-file-validate", launcher)
        self.assertEqual(valid.returncode, 0, valid.stdout.decode() + valid.stderr.decode())
        self.assertEqual(read_entry(launcher).get("Exec"), "vokil")  # /usr/bin is on PATH

        page = run("man", "--warnings", "-l", os.path.join(self.tree, "usr/share/man/man1/vokil.1.gz"),
                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""))
        text = page.stdout.decode()
        self.assertEqual(page.stderr.decode(), "", "the manual page formats without a warning")
        for words in ("vokil - a one-window sticky note", "--help", "--version", "vokil.dat"):
            self.assertIn(words, text)
        with open(os.path.join(self.tree, "usr/share/doc/vokil/copyright"), encoding="utf-8") as f:
            self.assertIn("License: Expat\n Permission is hereby granted", f.read())

    def start_as_user(self, s, home):
        program = os.path.join(self.tree, "usr/bin/vokil")
        env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
               "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "XDG_RUNTIME_DIR": os.path.join(self.root, "user-runtime")}
        os.makedirs(env["XDG_DATA_HOME"])
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        entry = as_user(home)
        os.chown(env["XDG_RUNTIME_DIR"], entry.pw_uid, entry.pw_gid)
        log = os.path.join(self.root, "program.log")
        process = subprocess.Popen(
            ["setpriv", "--reuid", str(entry.pw_uid), "--regid", str(entry.pw_gid),
             "--clear-groups", program],
            env=dict(s.env, **env), cwd=home, stdout=subprocess.DEVNULL,
            stderr=open(log, "wb"), start_new_session=True)
        s.processes.append(process)
        return process, env, log

    def run_packaged_note(self, typed):
        """Runs the unpacked program from its read-only tree as USER; types, closes. Returns the
        user's environment, the program's standard error, and the window ids of a message box
        after the close (empty when the note just exited)."""
        need("setpriv", "Xvfb", "openbox", "xdotool", "wmctrl", "xprop")
        if os.geteuid() != 0:
            self.skipTest("running the program as another user needs root")
        make_read_only(self.tree)
        self.addCleanup(lambda: subprocess.run(["chmod", "-R", "u+w", self.tree], check=False))
        home = os.path.join(self.root, "home-" + USER)
        os.mkdir(home)
        self.addCleanup(lambda: shutil.rmtree(home, ignore_errors=True))
        self.addCleanup(lambda: shutil.rmtree(os.path.join(self.root, "user-runtime"),
                                              ignore_errors=True))
        with harness.session() as s:
            process, env, log = self.start_as_user(s, home)
            window = s.note_window(process)
            self.assertIn("簡易付箋紙システム 「ヴォキル」", s.prop(window, "_NET_WM_NAME"))
            s.run("xdotool", "windowactivate", "--sync", str(window))
            s.run("xdotool", "type", "--delay", "15", typed)
            s.run("wmctrl", "-i", "-c", "0x%x" % window)

            def exited_or_asking():
                if process.poll() is not None:
                    return ["exited"]
                out = s.run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                          check=False).split()
                return [w for w in out if int(w) != window] or None
            outcome = harness.wait_for("the note to exit or ask", exited_or_asking)
            with open(log, "rb") as f:
                stderr = f.read().decode("utf-8", "replace")
            title = s.prop(window, "_NET_WM_NAME") if process.poll() is None else ""
            return env, stderr, [] if outcome == ["exited"] else outcome, title, process

    def test_a_user_runs_it_from_a_read_only_tree_and_the_note_is_in_their_data_folder(self):
        env, stderr, dialogs, _, _ = self.run_packaged_note("packaged note")
        self.assertEqual(pwd.getpwuid(os.stat(env["XDG_RUNTIME_DIR"]).st_uid).pw_name, USER)
        self.assertEqual(dialogs, [], "the note closed without asking: " + stderr)
        data_file = os.path.join(env["XDG_DATA_HOME"], "vokil", "vokil.dat")
        self.assertTrue(os.path.isfile(data_file), "the note is not in the user's data folder")
        text = harness.read_data_file(data_file).text
        self.assertEqual(text, "packaged note")
        self.assertFalse(os.path.exists(os.path.join(self.tree, "usr/bin/vokil.dat")))


def main():
    global ARGS
    ARGS = harness.arguments()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(DebianPackageTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

"""Shared harness for the window tests of vokil.

Every test file gets its own desktop: a private Xvfb (free display number via -displayfd), an
openbox on it, and a private XDG_RUNTIME_DIR. Every test runs its own copy of the program in its
own folder, so the data file (vokil.dat, next to the real executable) is private to the test.
The note is driven the way a user drives it: pointer and keys through xdotool, and the window
manager's close through wmctrl.

VOKIL_LAUNCHER says how the program runs: unset (or "native") runs VOKIL_PROGRAM itself; "wine"
runs the Windows build VOKIL_PROGRAM (vokil.exe) through the wine64 loader. Each test file then
gets a private Wine prefix, hard-linked from one made once in VOKIL_WINEPREFIX_TEMPLATE (by
scripts/wine_prefix.sh), and one wineserver kept running for the whole file (`wineserver -p`),
stopped with the desktop.

The note's history folder beside its data file is read through history_files, kept_copies and
versions, and a program folder is checked whole with assert_only_the_notes_files: every test
sees the history's names the one way, strictly (no temporary file, no copy of a kind or a name
the note does not make).

Nothing here sleeps to synchronise: waits poll a condition against a deadline.
"""

import argparse
import contextlib
import ctypes
import fcntl
import glob
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CAPTION = "簡易付箋紙システム 「ヴォキル」"
TWIPS_PER_PIXEL = 15

# Generous: the tests run in parallel on loaded machines.
DEADLINE = 20.0
POLL = 0.05


class Timeout(AssertionError):
    pass


class Gone(AssertionError):
    """A process that a wait depends on has exited: waiting longer cannot help."""


def free_display_guess():
    """A display number that is most likely free; Xvfb refuses it when it is not."""
    while True:
        number = random.randrange(100, 30000)
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            return number


def wait_until(predicate, timeout=DEADLINE, what="condition"):
    """Polls predicate() until it returns something truthy, and returns that value.

    A failed assertion inside predicate() (a wrong answer, or a process it depends on gone) fails
    the wait at once: waiting longer cannot make it right."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except AssertionError:
            raise
        except Exception as error:  # a query can fail while windows come and go
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Timeout(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(POLL)


def settled(query, expected, timeout=DEADLINE):
    """Waits until query() == expected and returns query()'s last value, for an assertEqual
    that shows what was seen when it never got there."""
    try:
        wait_until(lambda: query() == expected, timeout, what=f"{expected!r}")
    except Timeout:
        pass
    return query()


def holds_throughout(predicate, duration):
    """True when predicate() stays truthy for the whole duration (polled).

    Only for showing that something does NOT happen, where there is no event to wait for.
    """
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(POLL)
    return bool(predicate())


_PR_SET_PDEATHSIG = 1


def _die_with_the_test():
    """Runs in each child before exec: if the test process is killed (a CTest timeout, say),
    the kernel ends its Xvfb, openbox and notes too."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _prepare_child(extra=None):
    # A change of user clears the parent-death signal, so it is set after the caller's step.
    if extra is not None:
        extra()
    _die_with_the_test()


def under_wine():
    """True when the program under test is the Windows build, run through Wine."""
    launcher = os.environ.get("VOKIL_LAUNCHER", "native")
    if launcher not in ("native", "wine"):
        raise RuntimeError(f"VOKIL_LAUNCHER={launcher!r}: expected native or wine")
    return launcher == "wine"


def program_path():
    path = os.environ.get("VOKIL_PROGRAM")
    if not path:
        raise unittest.SkipTest("VOKIL_PROGRAM is not set to the built vokil program")
    # Wine loads a .exe by itself: it needs no execute bit.
    usable = os.path.isfile(path) if under_wine() else os.access(path, os.X_OK)
    if not usable:
        raise RuntimeError(f"VOKIL_PROGRAM={path} is not an executable file")
    return os.path.realpath(path)


def program_file_name():
    """The name of the note's executable in its folder: the data file lies beside it."""
    return "vokil.exe" if under_wine() else "vokil"


# ----------------------------------------------------------------------------------------------
# The data file


def twips(pixels):
    return pixels * TWIPS_PER_PIXEL


def data_file_bytes(settings="12,0,0,0", geometry="6810,4500,1455,2280", text="", encoding="cp932"):
    """The bytes of a data file. text uses \\n for line breaks; they are written as CR LF."""
    body = '"' + text.replace("\n", "\r\n").replace('"', '""') + '"'
    records = f"{settings}\r\n{geometry}\r\n"
    if encoding == "utf-8-bom":
        return b"\xef\xbb\xbf" + (records + body + "\r\n").encode("utf-8")
    return (records + body + "\r\n").encode(encoding)


class DataFile:
    """A data file split into its three records. text has \\n line breaks and undoubled quotes."""

    def __init__(self, raw):
        self.raw = raw
        self.bom = raw.startswith(b"\xef\xbb\xbf")
        content = raw[3:] if self.bom else raw
        first, sep1, rest = content.partition(b"\r\n")
        second, sep2, third = rest.partition(b"\r\n")
        if not sep1 or not sep2:
            raise AssertionError(f"data file does not have three CR LF records: {raw[:200]!r}")
        self.settings = first.decode("ascii")
        self.geometry = second.decode("ascii")
        if not (third.startswith(b'"') and third.endswith(b'"\r\n') and len(third) >= 4):
            raise AssertionError(f"record 3 is not one quoted string ending in CR LF: {third[:200]!r}")
        self.quoted = third[:-2]
        decoded = third[1:-3].decode("utf-8" if self.bom else "cp932")
        if '"' in decoded.replace('""', ""):
            raise AssertionError(f"record 3 holds an undoubled quote: {decoded[:200]!r}")
        self.text_crlf = decoded.replace('""', '"')
        if "\n" in self.text_crlf.replace("\r\n", ""):
            raise AssertionError(f"record 3 holds a bare line feed: {decoded[:200]!r}")
        self.text = self.text_crlf.replace("\r\n", "\n")


# ----------------------------------------------------------------------------------------------
# The note's history: the folder "vokil-history" beside the data file (beside the file that saves
# replace, at the end of its chain of links), which holds the earlier versions of the text
# ("<time>_<machine>_<kind>.txt") and the copies of the data file the note keeps aside
# ("<time>_<machine>_<kind>.dat", the data file's bytes as they were).

HISTORY_FOLDER = "vokil-history"
# What each kind of file in the history is: a version of the text, or a copy of the data file.
VERSION_KINDS = ("start", "editing", "replaced", "restoring")
COPY_KINDS = ("edited", "typed", "unreadable", "undecodable", "original", "merged")
_HISTORY_NAME = re.compile(r"(\d{8})-(\d{6})(?:-([2-9]|[1-9]\d{1,3}))?_([A-Za-z0-9-]+)_([a-z-]+)"
                           r"\.(txt|dat)")


class HistoryFile:
    """One file of a note's history, as its name describes it."""

    def __init__(self, path, match):
        self.path = path
        self.name = os.path.basename(path)
        date, clock, number, self.machine, self.kind, extension = match.groups()
        self.when = time.strptime(date + clock, "%Y%m%d%H%M%S")
        self.number = int(number or 1)
        self.is_copy = extension == "dat"

    def order(self):
        return (self.when, self.number, self.name)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def __repr__(self):
        return self.name


def history_folder(data_path):
    """The history folder of the data file at `data_path`."""
    return os.path.join(os.path.dirname(os.path.realpath(data_path)), HISTORY_FOLDER)


def history_files(note_or_path, others=()):
    """The files of the history of a note (or of the data file at a path), oldest first; none
    when there is no history folder. Fails on anything the note never leaves there: an entry
    that is not a regular file, a name that is not a history's name (a temporary file, a copy
    named the old way), a version or a copy of a kind the note does not take. Names that begin
    with one of `others` are another program's (a sync tool's files) and left out."""
    data_path = getattr(note_or_path, "data_path", note_or_path)
    folder = history_folder(data_path)
    if not os.path.isdir(folder):
        return []
    files = []
    for name in sorted(os.listdir(folder)):
        if others and name.startswith(tuple(others)):
            continue
        path = os.path.join(folder, name)
        match = _HISTORY_NAME.fullmatch(name)
        if not match:
            raise AssertionError(f"{name!r} in {folder} is no file of the history")
        if os.path.islink(path) or not os.path.isfile(path):
            raise AssertionError(f"{name!r} in {folder} is not a regular file")
        try:
            entry = HistoryFile(path, match)
        except ValueError:
            raise AssertionError(f"{name!r} in {folder} does not name a time") from None
        if entry.kind not in (COPY_KINDS if entry.is_copy else VERSION_KINDS):
            raise AssertionError(f"{name!r} in {folder} is of no kind the note keeps")
        files.append(entry)
    return sorted(files, key=HistoryFile.order)


def kept_copies(note_or_path, kind, others=()):
    """The bytes of the copies of the data file of `kind` ("edited", "typed", "unreadable",
    "merged", ...) that the note keeps in its history, oldest first (`others`: see
    history_files)."""
    assert kind in COPY_KINDS, kind
    return [f.read() for f in history_files(note_or_path, others)
            if f.is_copy and f.kind == kind]


def versions(note_or_path, kind=None):
    """The texts (\\n line breaks) of the versions in the note's history, oldest first; of one
    kind alone when `kind` is given. Fails on a version that is not UTF-8 with its byte order
    mark and CR LF line breaks."""
    texts = []
    for f in history_files(note_or_path):
        if f.is_copy or (kind is not None and f.kind != kind):
            continue
        raw = f.read()
        if not raw.startswith(b"\xef\xbb\xbf"):
            raise AssertionError(f"the version {f.name} has no byte order mark: {raw[:40]!r}")
        text = raw[3:].decode("utf-8")
        if "\n" in text.replace("\r\n", "") or "\r" in text.replace("\r\n", ""):
            raise AssertionError(f"the version {f.name} holds a line break but CR LF: {text!r}")
        texts.append(text.replace("\r\n", "\n"))
    return texts


def wait_for_versions(note, expected):
    """Waits until the running note's history holds the versions `expected` (versions' texts),
    past a version still being written (whose temporary file is no history file yet), then
    checks the history once more as versions() does."""
    def settled():
        try:
            return versions(note)
        except AssertionError:
            return None  # a version in the middle of its write
    wait_until(lambda: settled() == expected, what=f"the versions {expected!r} in the history")
    return versions(note)


def assert_only_the_notes_files(folder, others=(), machine=None, history=True, data_file=True):
    """That `folder`, a note's program folder, holds the program, vokil.dat (unless `data_file`
    is false), the names in `others`, the history folder (none when `history` is false) and
    nothing else; and that the history holds only its own files (see history_files), all named
    for `machine` when given."""
    names = sorted(os.fsdecode(name) for name in os.listdir(folder))
    expected = sorted([program_file_name(), *(["vokil.dat"] if data_file else []), *others]
                      + ([HISTORY_FOLDER] if history else []))
    if names != expected:
        raise AssertionError(f"{folder} holds {names}, not {expected}")
    if history:
        files = history_files(os.path.join(os.fsdecode(folder), "vokil.dat"))
        strangers = [f.name for f in files if machine is not None and f.machine != machine]
        if strangers:
            raise AssertionError(f"files of another machine than {machine}: {strangers}")


# ----------------------------------------------------------------------------------------------
# X queries


def follow_with_strace(test, pid, log, *options):
    """Starts strace on the process `pid` with `options`, writing to `log`, and returns once it
    follows the process; the test's cleanup ends it."""
    tracer = subprocess.Popen(["strace", "-f", "-qq", *options, "-o", log, "-p", str(pid)],
                              stderr=subprocess.DEVNULL)
    test.addCleanup(tracer.kill)

    def traced():
        with open(f"/proc/{pid}/status") as f:
            return any(line.startswith("TracerPid:") and line.split()[1] != "0" for line in f)
    wait_until(traced, what="strace to follow the note")
    return tracer


def file_text_when_readable(note):
    """The note's text in its data file, or None while there is no whole file to read."""
    try:
        return note.read_data().text
    except (OSError, AssertionError):
        return None


class Display:
    """Runs X clients (xdotool, xprop, ...) against one display."""

    def __init__(self, env):
        self.env = env
        self._base_keymap = None  # the keysyms of the keyboard map before map_characters
        self._spare_keys = []  # keycodes map_characters may still take, lowest first
        self._mapped_keys = {}  # character -> the keycode map_characters put it on
        self.keymap_read = False  # set once a program that reads the map only once has started

    def run(self, *args, check=True, timeout=DEADLINE):
        result = subprocess.run(
            list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=timeout, stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            raise RuntimeError(
                f"{' '.join(args)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", errors="replace")

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def prop(self, window, name):
        """The value of a window property as xprop prints it, or None when it is not set."""
        target = ["-root"] if window == "root" else ["-id", str(window)]
        out = self.run("xprop", *target, "-notype", name, check=False)
        line = out.strip()
        if not line or "not found" in line or "no such atom" in line:
            return None
        if ":" in line and not line.startswith(name + " ="):
            value = line.split(":", 1)[1].strip()
        else:
            value = line.split("=", 1)[1].strip() if "=" in line else ""
        return value

    def map_characters(self, text):
        """Puts the characters of text that the keyboard map lacks onto keys of their own, for
        the rest of the desktop's life; a character mapped before keeps its key.

        xdotool types such a character by mapping it onto a spare key for one key press and
        mapping the key back right after; a program that reads the keyboard map only after that
        finds nothing on the key and drops the character. Mapped here for good, they are typed
        as any key is. Wine reads the map once, when its first program on the desktop starts:
        map every character a desktop's notes will be typed before that.

        Wine gives each key it cannot name (these characters, and many vendor keys) one of a
        few dozen spare virtual keys, in keycode order; the keys after the last spare one get
        none, and their characters never arrive (on Xvfb's map it runs out after keycode 153). So the characters go on the lowest keycodes that are
        free or hold only vendor keys (XF86..., Sun...) that no test presses: taking over a
        vendor key uses no more spare virtual keys than the vendor key did.
        """
        if self._base_keymap is None:
            table = self.run("xmodmap", "-pke")
            self._base_keymap = set(table.split())
            self._spare_keys = self._keys_for_characters(table)
        wanted = []
        for ch in dict.fromkeys(text):
            if ord(ch) < 0x80 or ch in self._mapped_keys:
                continue
            keysym = f"U{ord(ch):04X}"
            if keysym not in self._base_keymap and f"0x{0x1000000 + ord(ch):08x}" not in self._base_keymap:
                wanted.append(ch)
        if wanted and self.keymap_read:
            raise RuntimeError(f"{''.join(wanted)!r} must be mapped before the first Wine program "
                               "starts on this desktop (map_characters in setUpClass)")
        if len(wanted) > len(self._spare_keys):
            raise RuntimeError(f"no spare keys for {len(wanted)} characters")
        if wanted:
            args = []
            for ch in wanted:
                keycode = self._spare_keys.pop(0)
                self._mapped_keys[ch] = keycode
                keysym = f"U{ord(ch):04X}"
                args += ["-e", f"keycode {keycode} = {keysym} {keysym}"]
            self.run("xmodmap", *args)

    @staticmethod
    def _keys_for_characters(table):
        """The keycodes of xmodmap -pke's table that are free or hold only vendor keys, lowest
        first."""
        keys = []
        for line in table.splitlines():
            head, _, keysyms = line.partition("=")
            if not head.startswith("keycode"):
                continue
            names = [name for name in keysyms.split() if name != "NoSymbol"]
            if all(name.startswith(("XF86", "Sun")) for name in names):
                keys.append(int(head.split()[1]))
        return sorted(keys)

    def windows_of(self, pid):
        out = self.xdotool("search", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def mapped(self, window):
        out = self.run("xwininfo", "-id", str(window), check=False)
        return "Map State: IsViewable" in out

    def exists(self, window):
        result = subprocess.run(["xwininfo", "-id", str(window)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=DEADLINE)
        return result.returncode == 0

    def is_dialog(self, window):
        kind = self.prop(window, "_NET_WM_WINDOW_TYPE") or ""
        transient = self.prop(window, "WM_TRANSIENT_FOR")
        return "_NET_WM_WINDOW_TYPE_DIALOG" in kind or transient is not None

    def fixed_size(self, window):
        """True when the window asks the window manager for one size only (a minimum size equal
        to its maximum): Wine's message boxes, which carry no dialog type without an owner."""
        out = self.run("xprop", "-id", str(window), "WM_NORMAL_HINTS", check=False)
        sizes = {}
        for line in out.splitlines():
            for kind in ("minimum", "maximum"):
                if f"program specified {kind} size:" in line:
                    sizes[kind] = line.split(":", 1)[1].strip()
        return "minimum" in sizes and sizes.get("minimum") == sizes.get("maximum")

    def title(self, window):
        value = self.prop(window, "_NET_WM_NAME") or self.prop(window, "WM_NAME")
        if value is None:
            return None
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1]
        return value

    def wm_class(self, window):
        return self.prop(window, "WM_CLASS")

    def state(self, window):
        value = self.prop(window, "_NET_WM_STATE") or ""
        return {atom.strip() for atom in value.split(",") if atom.strip()}

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out else None

    def client_geometry(self, window):
        """Client area in root coordinates: (x, y, width, height)."""
        out = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            values[key] = rest.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_extents(self, window):
        value = self.prop(window, "_NET_FRAME_EXTENTS")
        if not value:
            return None
        left, right, top, bottom = (int(v) for v in value.split(","))
        return left, right, top, bottom

    def frame_geometry(self, window):
        """The outer frame the window manager draws: (x, y, width, height), or None."""
        extents = self.frame_extents(window)
        if extents is None:
            return None
        left, right, top, bottom = extents
        x, y, w, h = self.client_geometry(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def stacking(self):
        value = self.prop("root", "_NET_CLIENT_LIST_STACKING") or ""
        return [int(v.strip(), 16) for v in value.replace("window id #", "").split(",") if v.strip()]


# ----------------------------------------------------------------------------------------------
# Wine: a private prefix and its kept server


WINE_ENV = {
    # Quiet: no debug channels, and no offer to install Mono or Gecko.
    "WINEDEBUG": "-all",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
}
_TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))


def wine_loader():
    """The wine64 loader itself: the wine wrapper prints a hint about wine32 on every run."""
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise unittest.SkipTest("no wine64 loader (scripts/setup.sh --windows installs it)")


def wine_template():
    """The prefix made once, from which each test file's prefix is linked."""
    path = os.environ.get("VOKIL_WINEPREFIX_TEMPLATE") or os.path.join(_TOP, "build-windows", "wine-prefix")
    return os.path.realpath(path)


def _stop_wineserver(env):
    """Ends every Wine process of env's prefix and waits until its server has saved and gone."""
    for flag in ("-k", "-w"):
        subprocess.run(["wineserver", flag], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)


def ensure_wine_template(path):
    """Makes the template prefix once (scripts/wine_prefix.sh: wineboot and the note's Japanese
    font names); test files that start together wait for the first one to finish it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        # The registry is on disk only once the making server has gone.
        if os.path.exists(os.path.join(path, ".vokil-ready")) and \
                os.path.exists(os.path.join(path, "system.reg")):
            return
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/root"),
               "WINEPREFIX": path, **WINE_ENV}
        result = subprocess.run(["bash", os.path.join(_TOP, "scripts", "wine_prefix.sh"), path],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, timeout=300)
        _stop_wineserver(env)
        if result.returncode != 0 or not os.path.exists(os.path.join(path, "system.reg")):
            raise RuntimeError(f"cannot make the Wine prefix {path}: {result.stdout.decode(errors='replace')}")


class WinePrefix:
    """A test file's own prefix, with its own wineserver: the prefix's files hard-linked from the
    template (Wine replaces its registry files by renaming, so the template is not written)."""

    def __init__(self, desktop):
        template = wine_template()
        ensure_wine_template(template)
        # Beside the template, so that the links stay on one file system.
        self.path = tempfile.mkdtemp(prefix="wine-prefix-run-", dir=os.path.dirname(template))
        os.rmdir(self.path)
        subprocess.run(["cp", "-al", template, self.path], check=True, timeout=DEADLINE)
        self.loader = wine_loader()
        self.env = {"WINEPREFIX": self.path, **WINE_ENV}
        self.desktop = desktop
        self.server = None

    def start_server(self, env):
        """Keeps one wineserver for the whole file: each Wine process then starts in a tenth of a
        second instead of waiting seconds for a server of its own."""
        self.server = self.desktop._spawn(["wineserver", "--foreground", "--persistent"],
                                          "wineserver", env=env)
        wait_until(self._server_listening, what="the wineserver to listen")

    def _server_listening(self):
        if self.server.poll() is not None:
            raise Gone("the wineserver exited: " + self.desktop.log("wineserver"))
        info = os.stat(self.path)
        name = f"server-{info.st_dev:x}-{info.st_ino:x}"
        return glob.glob(f"/tmp/.wine-{os.getuid()}/{name}/socket") + glob.glob(f"/tmp/wine-*/{name}/socket")

    def command(self, *args):
        """The command line that runs a Windows program (a path or a name Wine knows) here."""
        return [self.loader, *args]

    def stop(self, env):
        if self.server is not None and self.server.poll() is None:
            try:
                _stop_wineserver(env)
            except subprocess.TimeoutExpired:
                pass
            kill(self.server)
        shutil.rmtree(self.path, ignore_errors=True)


# ----------------------------------------------------------------------------------------------
# The desktop: Xvfb + openbox


class Desktop:
    def __init__(self, application_rule=None):
        """application_rule: inner XML of an openbox <application class="vokil"> rule, if any."""
        self.application_rule = application_rule
        # Parallel X servers race for display numbers; a server that lost the race after it
        # reported its number leaves the window manager with nothing to open. Such a start is
        # thrown away and made again.
        for attempt in range(3):
            self.root = tempfile.mkdtemp(prefix="vokil-gui-")
            self.processes = []
            self.wine = None
            try:
                self._start()
                return
            except Gone:
                self.stop()
                if attempt == 2:
                    raise
            except BaseException:
                self.stop()
                raise

    def _start(self):
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        os.chmod(runtime, 0o700)
        home = os.path.join(self.root, "home")
        os.mkdir(home, 0o700)
        self.log_dir = os.path.join(self.root, "logs")
        os.mkdir(self.log_dir)

        read_end, write_end = os.pipe()
        try:
            # A display picked at random from many, not the lowest free one: an X server that is
            # going away just then can take the files of a display that a new one has claimed.
            self.xvfb = self._spawn(
                ["Xvfb", f":{free_display_guess()}", "-displayfd", str(write_end),
                 "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                "xvfb", env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + DEADLINE
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.xvfb.poll() is not None:
                    raise Gone("Xvfb did not report its display number: " + self.log("xvfb"))
                ready, _, _ = select.select([read_end], [], [], remaining)
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        raise Gone("Xvfb closed -displayfd early: " + self.log("xvfb"))
                    number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display_name = ":" + number.decode().strip()

        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "DISPLAY": self.display_name,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
        }
        if under_wine():
            self.wine = WinePrefix(self)
            self.env.update(self.wine.env)
        self.x = Display(self.env)
        if self.application_rule is not None:
            self._write_openbox_rule(home)
        wait_until(self._server_ready, what=f"Xvfb to accept clients on {self.display_name}")
        self._start_window_manager()
        if self.wine is not None:
            self.wine.start_server(self.env)

    def _start_window_manager(self):
        self.openbox = self._spawn(["openbox"], "openbox", env=self.env)
        wait_until(self._wm_ready, what="openbox to set _NET_SUPPORTING_WM_CHECK on the root window")

    def _write_openbox_rule(self, home):
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            config = f.read()
        rule = f'<applications>\n<application class="vokil" type="normal">{self.application_rule}</application>\n'
        if "<applications>" not in config:
            raise RuntimeError("openbox's rc.xml has no <applications> section")
        folder = os.path.join(home, ".config", "openbox")
        os.makedirs(folder)
        with open(os.path.join(folder, "rc.xml"), "w", encoding="utf-8") as f:
            f.write(config.replace("<applications>", rule, 1))

    def _server_ready(self):
        if self.xvfb.poll() is not None:
            raise Gone("Xvfb exited: " + self.log("xvfb"))
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=DEADLINE)
        return result.returncode == 0

    def _wm_ready(self):
        if self.openbox.poll() is not None:
            raise Gone(f"openbox exited on {self.display_name}: {self.log('openbox')}"
                               f" Xvfb: {self.log('xvfb')}")
        value = self.x.prop("root", "_NET_SUPPORTING_WM_CHECK")
        return value is not None and "0x" in value

    def _spawn(self, args, name, env, pass_fds=(), cwd=None):
        log = open(os.path.join(self.log_dir, name + ".log"), "ab")
        try:
            # A process group of its own, for the clean-up, but not a session: an Xvfb that leads
            # a session of its own now and then refuses openbox's connection under load.
            process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, pass_fds=pass_fds, cwd=cwd,
                                       process_group=0, preexec_fn=_die_with_the_test)
        finally:
            log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.log_dir, name + ".log"), "rb") as f:
                return f.read().decode(errors="replace")[-2000:]
        except OSError:
            return ""

    def spawn_other_window(self, title, x=100, y=100):
        """Starts an xmessage window with this title and returns (process, window)."""
        process = self._spawn(["xmessage", "-title", title, "-geometry", f"400x300+{x}+{y}",
                               "another window"], "xmessage-" + title, env=self.env)
        window = wait_until(lambda: self._managed_by_title(process, title),
                            what=f"the window manager to manage the window {title!r}")
        return process, window

    def _managed_by_title(self, process, title):
        if process.poll() is not None:
            raise Gone("xmessage exited: " + self.log("xmessage-" + title))
        # The toolkit may give that name to more than one window (a shell that is never mapped,
        # say): the one the window manager framed and mapped is the one.
        out = self.x.xdotool("search", "--name", f"^{title}$", check=False)
        for window in (int(w) for w in out.split()):
            if self.x.frame_extents(window) is not None and self.x.mapped(window):
                return window
        return None

    def activate(self, window):
        self.x.xdotool("windowactivate", "--sync", str(window))
        wait_until(lambda: self.x.active_window() == window, what=f"window {window} to be active")

    def park_pointer(self):
        """Puts the pointer in the middle of the screen, away from the corners."""
        self.x.xdotool("mousemove", "640", "700")

    def run_windows_program(self, *args, timeout=DEADLINE):
        """Runs a Windows program of the prefix (wineboot, say) to its end; returns its status."""
        self.x.keymap_read = True
        result = subprocess.run(self.wine.command(*args), env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout,
                                preexec_fn=_die_with_the_test)
        return result.returncode

    def stop(self):
        # The wineserver first: it ends the prefix's programs (services, explorer) with it.
        if self.wine is not None:
            self.wine.stop(self.env)
            self.wine = None
        for process in reversed(self.processes):
            kill(process)
        self.processes = []
        shutil.rmtree(self.root, ignore_errors=True)


def kill(process):
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(timeout=DEADLINE)


# ----------------------------------------------------------------------------------------------
# The note: one copy of the program in its own folder


class Note:
    def __init__(self, desktop, program, folder, native=False):
        """native: run program itself even on a Wine desktop (the Linux build beside vokil.exe)."""
        self.desktop = desktop
        self.native = native
        self.x = desktop.x
        self.folder = folder
        self.program = os.path.join(folder, "vokil" if native else program_file_name())
        shutil.copy2(program, self.program)
        self.data_path = os.path.join(folder, "vokil.dat")
        self.process = None
        self.window = None
        self.runs = 0

    # The data file

    def write_data(self, raw):
        with open(self.data_path, "wb") as f:
            f.write(raw)

    def read_raw(self):
        with open(self.data_path, "rb") as f:
            return f.read()

    def read_data(self):
        return DataFile(self.read_raw())

    # Running

    def start(self, preexec_fn=None, env=None):
        """Starts the note; preexec_fn, if given, runs in the child just before the program, and
        env adds variables to the desktop's environment for this run alone."""
        assert self.process is None or self.process.poll() is not None, "the note is already running"
        self.runs += 1
        self.stdout_path = os.path.join(self.desktop.root, f"note-{id(self)}-{self.runs}.out")
        self.stderr_path = os.path.join(self.desktop.root, f"note-{id(self)}-{self.runs}.err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # Started from another folder than its own: the data file must follow the executable.
            wine = self._wine()
            command = [self.program] if wine is None else wine.command(self.program)
            if wine is not None:
                self.x.keymap_read = True
            self.env = {**self.desktop.env, **(env or {})}
            self.process = subprocess.Popen(command, env=self.env,
                                            cwd=self.desktop.root,
                                            stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                            start_new_session=True,
                                            preexec_fn=lambda: _prepare_child(preexec_fn))
        self.desktop.processes.append(self.process)
        self.window = None
        return self

    def machine(self):
        """The name of this note's machine in its history, as the note keeps it in the user's
        state folder (on Windows, the local application data folder) of its last run."""
        wine = self._wine()
        if wine is None:
            state = (self.env.get("XDG_STATE_HOME")
                     or os.path.join(self.env["HOME"], ".local", "state"))
            kept = [os.path.join(state, "vokil", "machine-name")]
        else:
            kept = glob.glob(os.path.join(wine.path, "drive_c", "users", "*", "AppData", "Local",
                                          "vokil", "machine-name"))
        if len(kept) != 1 or not os.path.isfile(kept[0]):
            raise AssertionError(f"the note kept no machine name: {kept}")
        with open(kept[0], encoding="ascii") as f:
            return f.read().rstrip("\n")

    def _wine(self):
        """The desktop's Wine prefix, or None when the program runs natively (a test may stand
        in a desktop of its own that has no Wine)."""
        return None if self.native else getattr(self.desktop, "wine", None)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def _managed(self, window):
        return self.x.mapped(window) and self.x.frame_extents(window) is not None

    def _own_windows(self):
        """The note's X windows. Under Wine every process also has a hidden 1x1 "Default IME"
        window, and a message box carries the note's caption as its title: the note's windows
        are those titled with its exact caption, or with the caption and a notice after it."""
        windows = self.x.windows_of(self.process.pid)
        if self._wine() is not None:
            windows = [w for w in windows if (self.x.title(w) or "").partition(" ― ")[0] == CAPTION]
        return windows

    def _is_dialog(self, window):
        if self.x.is_dialog(window):
            return True
        return self._wine() is not None and self.x.fixed_size(window)

    def main_windows(self):
        """The note's own (non-dialog) windows that are on screen."""
        return [w for w in self._own_windows() if self.x.mapped(w) and not self._is_dialog(w)]

    def dialogs(self):
        return [w for w in self._own_windows() if self.x.mapped(w) and self._is_dialog(w)]

    def _alive(self):
        if self.process.poll() is not None:
            raise Gone(
                f"the note exited with status {self.process.returncode}; stderr: {self.stderr()!r}")

    def _wait_for_window(self, candidates, what):
        """Waits for a window among candidates() that the window manager manages."""
        def found():
            self._alive()
            windows = [w for w in candidates() if self.x.frame_extents(w) is not None]
            return windows[0] if windows else None
        return wait_until(found, what=what)

    def wait_window(self):
        """Waits until the note window is on screen and managed by the window manager."""
        self.window = self._wait_for_window(self.main_windows, "the note window")
        return self.window

    def wait_managed(self):
        """Waits until the window manager manages the note window, shown or not (minimized)."""
        self.window = self._wait_for_window(
            lambda: [w for w in self._own_windows() if not self._is_dialog(w)],
            "the window manager to manage the note window")
        return self.window

    def wait_dialog(self):
        return self._wait_for_window(self.dialogs, "a message box of the note")

    def frame(self):
        return self.x.frame_geometry(self.window)

    def wait_frame(self, expected):
        """Waits until the window manager reports this outer frame; returns the last one seen."""
        return settled(self.frame, tuple(expected))

    def wait_active(self):
        wait_until(lambda: self.x.active_window() == self.window, what="the note to be the active window")

    def focus(self):
        """Makes the note the active window, as clicking its title bar would."""
        self.desktop.activate(self.window)

    def type(self, text, delay=None):
        """Types text into whatever has the keyboard focus; \\n presses Return."""
        self.x.map_characters(text)
        if delay is None and self._wine() is not None:
            # Wine drops keys that xdotool sends at its default pace of 12 ms.
            delay = 40
        for i, line in enumerate(text.split("\n")):
            if i:
                self.x.xdotool("key", "Return")
            if line:
                args = ["type"]
                if delay is not None:
                    args += ["--delay", str(delay)]
                self.x.xdotool(*args, "--", line)

    def key(self, *keys):
        self.x.xdotool("key", *keys)

    def close(self):
        """Asks the window manager to close the note (as its close button does)."""
        self.x.run("wmctrl", "-i", "-c", hex(self.window))

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f"the note did not exit within {timeout:g} s") from None

    def close_and_wait(self):
        self.close()
        status = self.wait_exit()
        if status != 0:
            raise AssertionError(f"the note exited with status {status}; stderr: {self.stderr()!r}")
        return status

    def stop(self):
        if self.process is not None:
            kill(self.process)


class GuiTestCase(unittest.TestCase):
    """One desktop per test class; one fresh note folder per test."""

    application_rule = None  # see Desktop

    @classmethod
    def setUpClass(cls):
        cls.program = program_path()
        cls.desktop = Desktop(cls.application_rule)
        cls.addClassCleanup(cls.desktop.stop)
        cls.x = cls.desktop.x

    def setUp(self):
        self.desktop.park_pointer()
        self.folder = tempfile.mkdtemp(prefix="note-", dir=self.desktop.root)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def make_note(self, raw=None):
        note = Note(self.desktop, self.program, tempfile.mkdtemp(prefix="n-", dir=self.folder))
        self.addCleanup(note.stop)
        if raw is not None:
            note.write_data(raw)
        return note

    def start_note(self, raw=None):
        note = self.make_note(raw)
        note.start()
        note.wait_window()
        return note

    def other_window(self, title, x=100, y=100):
        process, window = self.desktop.spawn_other_window(title, x, y)
        self.addCleanup(kill, process)
        return window

    def close_into_failure(self, note):
        """Closes a note whose save will fail; returns the message box that asks what to do."""
        note.close()
        dialog = note.wait_dialog()
        self.assertEqual(self.x.title(dialog), CAPTION)
        wait_until(lambda: self.x.active_window() == dialog, what="the message box to have the focus")
        self.assertTrue(self.x.mapped(note.window), "the note window went away behind the message box")
        return dialog


# ----------------------------------------------------------------------------------------------
# Wine's own desktop: Windows' window management
#
# Under openbox the window manager decides activation and stacking, so what Windows would do
# cannot be seen. In Wine's virtual desktop (one X window that Wine draws, no X window manager)
# Wine itself manages the windows as Windows does. No X tool sees the windows inside it: the
# cross-built window_probe.exe (VOKIL_WINDOW_PROBE), run in the same desktop, reports the
# foreground window, the focus and the z-order.

WINE_DESKTOP_NAME = "Default - Wine desktop"  # the X window of the prefix's Default desktop
NOTE_CLASS = "vokil.Form1"  # the note's Win32 window class


def windows_path(path):
    """A Unix path as Wine's Z: drive names it."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class WinWindow:
    """One top-level window in window_probe's report."""

    def __init__(self, fields):
        self.handle = int(fields[0], 16)
        self.window_class = fields[1]
        self.visible, self.topmost, self.iconic = (field == "1" for field in fields[2:5])
        self.rect = tuple(int(v) for v in fields[5:9])  # left, top, right, bottom
        # The active window of the input state of this window's thread (0 for none): another
        # program's window while the thread's input is attached to that program's.
        self.input_active = int(fields[9], 16)
        self.caption = fields[10] if len(fields) > 10 else ""

    def __repr__(self):
        flags = "".join(flag for flag, on in (("T", self.topmost), ("I", self.iconic)) if on)
        return (f"<{self.handle:x} {self.window_class} {flags} {self.rect} "
                f"input {self.input_active:x} {self.caption!r}>")


class WindowReport:
    """What window_probe saw: the foreground window, the focus's class and the shown windows
    from the top of the z-order down."""

    def __init__(self, text):
        self.foreground = None
        self.focus_class = None
        self.windows = []
        for line in text.splitlines():
            fields = line.split("\t")
            if fields[0] == "foreground":
                self.foreground = int(fields[1], 16)
            elif fields[0] == "focus":
                self.focus_class = fields[2]
            elif fields[0] == "window":
                window = WinWindow(fields[1:])
                if window.visible:
                    self.windows.append(window)

    def of_class(self, window_class):
        return [w for w in self.windows if w.window_class == window_class]

    def find(self, handle):
        return next((w for w in self.windows if w.handle == handle), None)

    def above(self, upper, lower):
        """True when window upper is higher in the z-order than window lower."""
        handles = [w.handle for w in self.windows]
        return upper in handles and lower in handles and handles.index(upper) < handles.index(lower)

    def __repr__(self):
        return f"<foreground {self.foreground or 0:x}, focus {self.focus_class}, {self.windows}>"


class WineDesktop(Desktop):
    """Xvfb with no X window manager, and the test file's Wine prefix set to run every program
    in Wine's virtual desktop of the screen's size, which fills the X screen at +0+0: the
    pointer's X coordinates are the desktop's, and keys go to Wine's foreground window."""

    def _start(self):
        if not under_wine():
            raise unittest.SkipTest("Wine's own desktop runs only the Windows build")
        self.probe = os.environ.get("VOKIL_WINDOW_PROBE")
        if not self.probe or not os.path.isfile(self.probe):
            raise unittest.SkipTest("VOKIL_WINDOW_PROBE is not set to the built window_probe.exe")
        super()._start()
        # The first program that asks for the desktop makes it; the probe does.
        wait_until(lambda: self.report() is not None and self._desktop_window(),
                   what=f"the X window {WINE_DESKTOP_NAME!r}")

    def _start_window_manager(self):
        # No X window manager: Wine manages the windows. The virtual desktop is a setting of
        # the prefix that its server reads when it starts, so it is written with a server of
        # its own, which is stopped before the file's kept server starts. The registry files
        # are first made this prefix's own, so that no write can reach the template's.
        for name in ("user.reg", "system.reg", "userdef.reg"):
            path = os.path.join(self.wine.path, name)
            if os.path.exists(path):
                shutil.copy2(path, path + ".own")
                os.replace(path + ".own", path)
        for value in (r"HKCU\Software\Wine\Explorer /v Desktop /d Default",
                      r"HKCU\Software\Wine\Explorer\Desktops /v Default /d 1280x1024"):
            subprocess.run(self.wine.command("reg", "add", *value.split(), "/f"), env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=120, check=True,
                           preexec_fn=_die_with_the_test)
        _stop_wineserver(self.env)

    def _desktop_window(self):
        out = self.x.xdotool("search", "--name", f"^{WINE_DESKTOP_NAME}$", check=False)
        return [int(w) for w in out.split() if self.x.mapped(int(w))]

    def report(self):
        """Runs window_probe.exe in the desktop and returns its WindowReport, or None when it
        wrote none."""
        answer = os.path.join(self.root, "windows.txt")
        if os.path.exists(answer):
            os.remove(answer)
        self.x.keymap_read = True
        subprocess.run(self.wine.command(self.probe, windows_path(answer)), env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, timeout=DEADLINE, preexec_fn=_die_with_the_test)
        try:
            with open(answer, encoding="utf-8") as f:
                return WindowReport(f.read())
        except FileNotFoundError:
            return None

    def wait_report(self, predicate, what):
        """Waits until predicate(report) holds; returns that report."""
        return wait_until(lambda: (lambda r: r if r is not None and predicate(r) else None)(
            self.report()), what=what)

    def start_windows_program(self, *args):
        """Starts a Windows program of the prefix (notepad, say) in the desktop; returns its
        process. The program may go on in a process of its own: end_windows_program ends it."""
        self.x.keymap_read = True
        return self._spawn(self.wine.command(*args), "windows-" + os.path.basename(args[0]),
                           env=self.env)

    def end_windows_program(self, image):
        """Ends every process of the prefix whose image is `image` (notepad.exe, say)."""
        self.run_windows_program("taskkill", "/f", "/im", image)

    def click(self, x, y):
        self.x.xdotool("mousemove", str(x), str(y), "click", "1")

    def park_pointer(self):
        """Away from the corners and from the windows' title bars and borders."""
        self.x.xdotool("mousemove", "1200", "1000")


class DesktopNote(Note):
    """The note in Wine's own desktop, seen through window_probe: window is its Win32 handle."""

    def report(self):
        return self.desktop.report()

    @staticmethod
    def notes_in(report):
        """Every note window shown in the desktop."""
        return [w for w in report.of_class(NOTE_CLASS) if w.caption.partition(" ― ")[0] == CAPTION]

    def _window_in(self, report):
        notes = self.notes_in(report)
        return notes[0] if notes else None

    def wait_window(self):
        def shown(report):
            self._alive()
            window = self._window_in(report)
            return window is not None and not window.iconic
        self.window = self._window_in(self.desktop.wait_report(shown, "the note window"))
        return self.window

    def wait_foreground(self):
        """Waits until the note is the foreground window; returns the report."""
        return self.desktop.wait_report(lambda r: r.foreground == self.window.handle,
                                        "the note to be the foreground window")

    wait_active = wait_foreground

    def title_bar(self):
        """A point on the note's title bar, left of its buttons."""
        _, top, right, _ = self.window.rect
        return right - 100, top + 12

    def focus(self):
        """Makes the note the foreground window, as clicking its title bar does."""
        self.desktop.click(*self.title_bar())
        self.wait_foreground()
        self.desktop.park_pointer()

    def close(self):
        """Closes the note as a user does with the keyboard: Alt+F4 on the foreground note."""
        self.focus()
        self.key("alt+F4")

    def minimize(self):
        """Minimizes the foreground note from its window menu (Alt+Space, then Minimize)."""
        self.focus()
        self.key("alt+space")
        self.key("n")
        self.desktop.wait_report(lambda r: self._minimized(r), "the note to be minimized")

    def _minimized(self, report):
        window = report.find(self.window.handle)
        return window is not None and window.iconic


class WineDesktopTestCase(GuiTestCase):
    """One Wine desktop per test class; one fresh note folder per test."""

    @classmethod
    def setUpClass(cls):
        cls.program = program_path()
        cls.desktop = WineDesktop()
        cls.addClassCleanup(cls.desktop.stop)
        cls.x = cls.desktop.x

    def make_note(self, raw=None):
        note = DesktopNote(self.desktop, self.program, tempfile.mkdtemp(prefix="n-", dir=self.folder))
        self.addCleanup(note.stop)
        if raw is not None:
            note.write_data(raw)
        return note

    def notepad(self):
        """Starts Wine's notepad, waits until it is shown and the foreground window, and returns
        its window in the report."""
        before = {w.handle for w in (self.desktop.report() or WindowReport("")).of_class("Notepad")}
        self.desktop.start_windows_program("notepad.exe")
        self.addCleanup(self.desktop.end_windows_program, "notepad.exe")

        def new_foreground_notepad(report):
            return any(w.handle not in before and w.handle == report.foreground
                       for w in report.of_class("Notepad"))
        report = self.desktop.wait_report(new_foreground_notepad, "notepad in the foreground")
        return report.find(report.foreground)


# ----------------------------------------------------------------------------------------------
# Scripts: the desktop tests (tests/desktop) are plain programs run by CTest with --build,
# --source and --program, that print "ok: ..." for each check and end with 0, 1 or SKIP. They
# run on the same Desktop as the window tests, in a Session that gives the programs they start
# the environment of a user's own session.

SKIP = 77  # the desktop tests' SKIP_RETURN_CODE


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--program", required=True, help="the built program")
    args = parser.parse_args()
    for name in ("build", "source", "program"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def need(*tools):
    """Skips the script when a tool it drives is not installed."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("SKIP: not installed: " + " ".join(missing))
        sys.exit(SKIP)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)
    print("ok: " + message)


def poll(condition, deadline=DEADLINE):
    """condition()'s first true value, polled as wait_until polls it; None at the deadline."""
    try:
        return wait_until(condition, deadline, what="condition")
    except Timeout:
        return None


def wait_for(what, condition, deadline=DEADLINE):
    """condition()'s first true value, polled as wait_until polls it; fails at the deadline."""
    try:
        return wait_until(condition, deadline, what=what)
    except Timeout as timeout:
        fail(str(timeout))


@contextlib.contextmanager
def temp_folder(prefix="vokil-desktop-"):
    path = tempfile.mkdtemp(prefix=prefix)
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def write_data_file(path, raw):
    with open(path, "wb") as f:
        f.write(raw)


def read_data_file(path):
    with open(path, "rb") as f:
        return DataFile(f.read())


# What a user's session does not pass to a program started in the test's own: the caller's bus,
# display and session manager, and the scale and input method settings the tests set themselves.
_NOT_INHERITED = (
    "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
    "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE",
    "DESKTOP_STARTUP_ID", "VOKIL_LAUNCHER")


class Session(Desktop):
    """A Desktop whose programs get the caller's environment (the tools an install or a launcher
    needs are found as in a user's session) with the desktop's private home, runtime and XDG
    folders; the note started from a given file, found by its process and closed as a user does.
    A failure ends the script (fail)."""

    def __init__(self):
        super().__init__()
        home = self.env["HOME"]
        for name, value in os.environ.items():
            if name not in _NOT_INHERITED:
                self.env.setdefault(name, value)
        self.env.update({
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_SESSION_TYPE": "x11",
        })
        self.display = self.display_name

    def run(self, *command, check=True, timeout=DEADLINE):
        """Runs an X client on this display and returns its standard output."""
        try:
            return self.x.run(*command, check=check, timeout=timeout)
        except RuntimeError as error:
            fail(str(error))

    def prop(self, window, name):
        """xprop's whole line for the property, its type included."""
        return self.run("xprop", "-id", str(window), name, check=False)

    def start(self, program, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        return self._spawn([program], "program", env=env, cwd=self.root)

    def note_window(self, process):
        """The note's top-level window, once it is shown and framed by the window manager."""
        def framed():
            if process.poll() is not None:
                fail("the program exited early with %s: %s" % (process.returncode,
                                                                self.log("program")))
            out = self.x.xdotool("search", "--onlyvisible", "--pid", str(process.pid),
                                 "--class", "vokil", check=False)
            windows = [int(w) for w in out.split() if self.x.frame_extents(int(w)) is not None]
            return windows[0] if windows else None
        return wait_for("the window manager to frame the note", framed)

    def close(self, window, process):
        """Closes the note as the user does, through the window manager; returns its status."""
        self.run("wmctrl", "-i", "-c", "0x%x" % window)
        try:
            return process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            fail("the program did not exit after the window manager closed its window")


@contextlib.contextmanager
def session():
    s = Session()
    try:
        yield s
    finally:
        s.stop()

"""A private X session for a test: Xvfb on a display of its own, openbox on it, and the helpers to
start the note, find its window, read its properties and close it as a user does.

Everything waits on a condition with a deadline; nothing sleeps in the hope that something has
happened by then.
"""

import argparse
import contextlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # the tests' SKIP_RETURN_CODE
DEADLINE = 30.0  # seconds for anything the desktop is waited for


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
    """Skips the test when a tool it drives is not installed."""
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


def free_display_guess():
    """A display number that is most likely free; Xvfb refuses it when it is not."""
    while True:
        number = random.randrange(100, 30000)
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            return number


def poll(condition, deadline=DEADLINE, interval=0.02):
    """Polls condition() until it returns something true, and returns that; None at the deadline."""
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(interval)


def wait_for(what, condition, deadline=DEADLINE, interval=0.02):
    """Polls condition() until it returns something true, and returns that; fails at the deadline."""
    value = poll(condition, deadline, interval)
    if not value:
        fail("timed out waiting for " + what)
    return value


@contextlib.contextmanager
def temp_folder(prefix="vokil-desktop-"):
    path = tempfile.mkdtemp(prefix=prefix)
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


class Lost(Exception):
    """The X server or the window manager went away while the session was starting."""


class Session:
    """Xvfb + openbox with a private home, runtime and XDG folders under one temp folder."""

    def __init__(self, root, screen="1280x1024x24", extra_env=None):
        self.root = root
        self.processes = []
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "runtime")
        os.makedirs(home)
        os.mkdir(runtime, 0o700)
        os.chmod(runtime, 0o700)
        self.env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_IM_MODULE", "XMODIFIERS",
                     "GTK_IM_MODULE", "DESKTOP_STARTUP_ID"):
            self.env.pop(name, None)
        self.env.update({
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_SESSION_TYPE": "x11",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.env.update(extra_env or {})
        # X servers started in parallel race for display numbers, and one that lost after it had
        # reported its number leaves openbox nothing to open: such a start is made again.
        for attempt in range(3):
            try:
                self._start_x(screen)
                self._start_wm()
                return
            except Lost as lost:
                self.stop()
                self.processes = []
                if attempt == 2:
                    fail(str(lost))
                print("note: starting the X session again: " + str(lost).splitlines()[0])

    def _start_x(self, screen):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            # A display picked at random from many, not the lowest free one: an X server that is
            # going away just then can take the files of a display that a new one has claimed.
            ["Xvfb", f":{free_display_guess()}", "-displayfd", str(write_end), "-screen", "0",
             screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL,
            # Not a session of its own: an Xvfb that leads a session now and then refuses
            # openbox's connection under load.
            stderr=open(os.path.join(self.root, "xvfb.log"), "wb"), process_group=0)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            # Xvfb writes the display's number and a line break once it accepts clients.
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Lost("Xvfb did not start: " + self.log("xvfb.log"))
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _start_wm(self):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(self.root, "openbox.log"), "wb"),
                              start_new_session=True)
        self.processes.append(wm)

        def supporting():
            if wm.poll() is not None:
                raise Lost("openbox exited: " + self.log("openbox.log"))
            if self.processes[0].poll() is not None:
                raise Lost("Xvfb exited: " + self.log("xvfb.log"))
            out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
            return "window id #" in out
        wait_for("openbox to manage the screen", supporting)
        if wm.poll() is not None or self.processes[0].poll() is not None:
            raise Lost("openbox or Xvfb went away: " + self.log("openbox.log"))

    def log(self, name):
        try:
            with open(os.path.join(self.root, name), "rb") as f:
                return f.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""

    def x(self, *command, check=True, timeout=DEADLINE):
        """Runs an X client on this display and returns its standard output."""
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            fail(" ".join(command) + " failed: " + result.stderr.decode("utf-8", "replace"))
        return result.stdout.decode("utf-8", "replace")

    def start(self, program, extra_env=None, log_name="program.log"):
        env = dict(self.env)
        env.update(extra_env or {})
        process = subprocess.Popen([program], env=env, cwd=self.root, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.root, log_name), "wb"),
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def note_window(self, process):
        """The note's top-level window, once it is shown and managed by the window manager."""
        try:
            out = self.x("xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid),
                         "--class", "vokil")
        except subprocess.TimeoutExpired:
            fail("the note's window did not appear: " + self.log("program.log"))
        window = int(out.split()[0])

        def managed():
            if process.poll() is not None:
                fail("the program exited early with %s" % process.returncode)
            listing = self.x("xprop", "-root", "_NET_CLIENT_LIST", check=False)
            if not any(int(w, 16) == window for w in re.findall(r"0x[0-9a-f]+", listing)):
                return False
            return "_NET_FRAME_EXTENTS(CARDINAL)" in self.x(
                "xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        wait_for("openbox to frame the note", managed)
        return window

    def prop(self, window, name):
        return self.x("xprop", "-id", str(window), name, check=False)

    def close(self, window, process):
        """Closes the note as the user does, through the window manager, and waits for the exit."""
        self.x("wmctrl", "-i", "-c", "0x%x" % window)
        try:
            return process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            fail("the program did not exit after the window manager closed its window")

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    with contextlib.suppress(ProcessLookupError):
                        os.killpg(process.pid, signal.SIGKILL)
                    process.wait()


@contextlib.contextmanager
def session(root, **kwargs):
    s = Session(root, **kwargs)
    try:
        yield s
    finally:
        s.stop()


def frame_geometry(s, window):
    """The outer frame's (x, y, width, height) in X pixels, from the client's geometry and
    _NET_FRAME_EXTENTS."""
    info = s.x("xwininfo", "-id", str(window))
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    w = int(re.search(r"Width:\s+(\d+)", info).group(1))
    h = int(re.search(r"Height:\s+(\d+)", info).group(1))
    extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)", s.prop(window, "_NET_FRAME_EXTENTS"))
    left, right, top, bottom = (int(v) for v in extents.groups())
    return x - left, y - top, w + left + right, h + top + bottom


def write_note(path, font_size, width, height, top, left, text, flags=(0, 0, 0)):
    """A data file as the note writes it: three records, code page 932, CR LF."""
    body = '%s,%d,%d,%d\r\n%s,%s,%s,%s\r\n"%s"\r\n' % (
        font_size, flags[0], flags[1], flags[2], width, height, top, left, text.replace("\n", "\r\n"))
    with open(path, "wb") as f:
        f.write(body.encode("cp932"))


def read_note(path):
    """(first record, second record, text) of a data file in code page 932 or UTF-8 with a BOM."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw[3:].decode("utf-8") if raw.startswith(b"\xef\xbb\xbf") else raw.decode("cp932")
    first, second, rest = text.split("\r\n", 2)
    if rest.endswith("\r\n"):
        rest = rest[:-2]
    if rest.startswith('"') and rest.endswith('"'):
        rest = rest[1:-1]
    return first, second, rest

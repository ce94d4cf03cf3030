"""Where the note opens, and which geometry it keeps at close."""

import ctypes
import ctypes.util
import unittest

from harness import GuiTestCase, data_file_bytes, wait_until

# Record 2 (Width,Height,Top,Left twips) and the outer frame it opens at (x, y, width, height),
# or None where a value falls on half a pixel and the rounding is not the point.
ROUND_TRIPS = [
    ("12,0,0,0", "7000,5000,1500,3000", (200, 100, 467, 333)),
    ("11.25,0,0,0", "6817,4509,1463,2302.5", None),
    ("12,0,0,0", "9123,6001,1,7", (0, 0, 608, 400)),
    ("12,0,0,0", "6810,4500,1455,2280", (152, 97, 454, 300)),
]


class RoundTripTest(GuiTestCase):
    def test_untouched_geometry_is_written_back_byte_for_byte(self):
        for settings, geometry, frame in ROUND_TRIPS:
            with self.subTest(geometry=geometry):
                raw = data_file_bytes(settings, geometry, "note")
                note = self.make_note(raw)
                for run in range(3):
                    note.start()
                    note.wait_window()
                    if frame is not None:
                        self.assertEqual(note.wait_frame(frame), frame, f"run {run + 1}")
                    note.close_and_wait()
                    self.assertEqual(note.read_raw(), raw, f"run {run + 1}")


class _Event(ctypes.Structure):
    """The head of an Xlib XEvent as MapNotify, ReparentNotify and ConfigureNotify share it;
    `window` is the window the event is about."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int)]


class _EventBuffer(ctypes.Union):
    _fields_ = [("head", _Event), ("pad", ctypes.c_long * 24)]


class RootWatch:
    """Records, from before the note starts, what happens to the windows on the root: each
    window's maps and the sizes the server configures it to, in order."""

    MAP_NOTIFY, CONFIGURE_NOTIFY = 19, 22
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display_name):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        self.display = self.xlib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = self.xlib.XDefaultRootWindow(self.display)
        self.xlib.XSelectInput(ctypes.c_void_p(self.display), ctypes.c_ulong(self.root),
                               ctypes.c_long(self.SUBSTRUCTURE_NOTIFY_MASK))
        self.xlib.XSync(ctypes.c_void_p(self.display), 0)
        self.events = []  # (type, window, width, height)

    def close(self):
        self.xlib.XCloseDisplay(ctypes.c_void_p(self.display))

    def take(self):
        self.xlib.XSync(ctypes.c_void_p(self.display), 0)
        buffer = _EventBuffer()
        while self.xlib.XPending(ctypes.c_void_p(self.display)):
            self.xlib.XNextEvent(ctypes.c_void_p(self.display), ctypes.byref(buffer))
            e = buffer.head
            if e.type == self.MAP_NOTIFY:
                self.events.append(("map", e.window, None, None))
            elif e.type == self.CONFIGURE_NOTIFY:
                self.events.append(("configure", e.window, e.width, e.height))

    def top_level(self, window):
        """The child of the root that holds `window`: the window manager's frame."""
        while True:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.c_void_p(), ctypes.c_uint()
            if not self.xlib.XQueryTree(ctypes.c_void_p(self.display), ctypes.c_ulong(window),
                                        ctypes.byref(root), ctypes.byref(parent),
                                        ctypes.byref(children), ctypes.byref(count)):
                raise RuntimeError(f"window {window:#x} is gone")
            if children:
                self.xlib.XFree(children)
            if parent.value == root.value:
                return window
            window = parent.value

    def sizes_after_first_map(self, window):
        """The sizes `window` was configured to from its first map on, the first being its size
        when mapped."""
        sizes, mapped, size = [], False, None
        for kind, w, width, height in self.events:
            if w != window:
                continue
            if kind == "configure":
                size = (width, height)
                if mapped and size != sizes[-1]:
                    sizes.append(size)
            elif not mapped:
                mapped = True
                sizes.append(size)
        return sizes


class FirstMapTest(GuiTestCase):
    """The note is mapped at its final size: the window manager's frame is not sized again
    once the note shows."""

    CASES = [
        ("design frame, no data file", None, (152, 97, 454, 300)),
        ("the data file's frame", data_file_bytes("12,0,0,0", "6810,4500,1455,2280", "abc"),
         (152, 97, 454, 300)),
        ("a larger frame elsewhere", data_file_bytes("12,0,0,0", "7000,5000,1500,3000", "abc"),
         (200, 100, 467, 333)),
    ]

    def test_mapped_once_at_the_final_frame_size(self):
        for name, raw, frame in self.CASES:
            with self.subTest(case=name):
                watch = RootWatch(self.desktop.env["DISPLAY"])
                self.addCleanup(watch.close)
                note = self.make_note(raw)
                note.start()
                note.wait_window()
                self.assertEqual(note.wait_frame(frame), frame)
                top = watch.top_level(note.window)
                watch.take()
                self.assertEqual(watch.sizes_after_first_map(top), [frame[2:]])
                # The icon follows the first paint.
                wait_until(lambda: self.x.prop(note.window, "_NET_WM_ICON"),
                           what="the note's icon")
                note.close_and_wait()


def minimize(test, note):
    test.x.xdotool("windowminimize", str(note.window))
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in test.x.state(note.window),
               what="the note to be minimized")


def maximize(test, note):
    test.x.run("wmctrl", "-i", "-r", hex(note.window), "-b", "add,maximized_vert,maximized_horz")
    wait_until(lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
               <= test.x.state(note.window) and note.frame()[2] == 1280,
               what="the note to be maximized")


class StateAtCloseTest(GuiTestCase):
    """Minimized or maximized at close, the note keeps its normal geometry."""

    STATES = [("minimized", minimize), ("maximized", maximize)]

    def test_untouched_then_minimized_or_maximized(self):
        for name, leave in self.STATES:
            with self.subTest(state=name):
                raw = data_file_bytes("12,0,0,0", "7000,5000,1500,3000", "abc")
                note = self.make_note(raw)
                for run in range(2):
                    note.start()
                    note.wait_window()
                    self.assertEqual(note.wait_frame((200, 100, 467, 333)), (200, 100, 467, 333))
                    leave(self, note)
                    note.close_and_wait()
                    self.assertEqual(note.read_raw(), raw, f"run {run + 1}")

    def move_then_close(self, leave, wait_for_move):
        """Moves the note, leaves it minimized or maximized, closes it; returns the moved frame."""
        note = self.make_note(data_file_bytes("12,0,0,0", "6810,4500,1455,2280", "abc"))
        note.start()
        note.wait_window()
        self.assertEqual(note.wait_frame((152, 97, 454, 300)), (152, 97, 454, 300))
        self.x.xdotool("windowmove", str(note.window), "400", "300")
        if wait_for_move:
            wait_until(lambda: self.x.client_geometry(note.window)[:2] == (400, 300),
                       what="the note to move")
        leave(self, note)
        note.close_and_wait()
        return note

    def test_moved_then_minimized_or_maximized(self):
        for name, leave in self.STATES:
            with self.subTest(state=name):
                note = self.move_then_close(leave, wait_for_move=True)
                moved = (399, 280, 454, 300)  # the client at 400,300 inside openbox's frame
                self.assertEqual(note.read_data().geometry, "6810,4500,4200,5985")

                # And it opens there again, in its normal state.
                note.start()
                note.wait_window()
                self.assertEqual(note.wait_frame(moved), moved)
                self.assertFalse({"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                                  "_NET_WM_STATE_MAXIMIZED_HORZ"} & self.x.state(note.window))
                note.close_and_wait()

    def test_maximized_right_after_a_move_keeps_the_move(self):
        note = self.move_then_close(maximize, wait_for_move=False)
        self.assertEqual(note.read_data().geometry, "6810,4500,4200,5985")


def wait_managed(test, note):
    """Waits until openbox manages the note window, shown or not. Its _NET_FRAME_EXTENTS alone
    does not tell: the note asks for them before it maps the window."""
    note.wait_managed()
    wait_until(lambda: test.x.prop(note.window, "WM_STATE"), what="openbox to manage the note")


class OpenedMinimizedByTheWindowManagerTest(GuiTestCase):
    """An openbox rule for the note's class opens it minimized, before it is ever shown normal."""

    application_rule = "<iconic>yes</iconic>"
    STATE = "_NET_WM_STATE_HIDDEN"

    def open_and_close(self, raw):
        note = self.make_note(raw)
        note.start()
        wait_managed(self, note)
        wait_until(lambda: self.STATE in self.x.state(note.window), what=self.STATE)
        note.close_and_wait()
        return note.read_data().geometry

    def test_the_icon_comes_without_a_paint(self):
        note = self.make_note(data_file_bytes("12,0,0,0", "7000,5000,1500,3000", "x"))
        note.start()
        wait_managed(self, note)
        wait_until(lambda: self.STATE in self.x.state(note.window), what=self.STATE)
        wait_until(lambda: self.x.prop(note.window, "_NET_WM_ICON"), what="the note's icon")
        note.close_and_wait()

    def test_the_file_geometry_is_kept(self):
        for run in range(3):
            geometry = self.open_and_close(data_file_bytes("12,0,0,0", "7000,5000,1500,3000", "x"))
            self.assertEqual(geometry, "7000,5000,1500,3000", f"run {run + 1}")

    def test_without_a_file_the_design_frame_is_written(self):
        self.assertEqual(self.open_and_close(None), "6810,4500,1455,2280")


class OpenedMaximizedByTheWindowManagerTest(OpenedMinimizedByTheWindowManagerTest):
    application_rule = "<maximized>yes</maximized>"
    STATE = "_NET_WM_STATE_MAXIMIZED_VERT"

    def test_the_file_geometry_is_kept(self):
        # Ten runs, since what goes wrong here depends on the order of the window manager's
        # events: the maximized frame's margins taken for the normal ones would unmaximize the
        # note at a wrong size.
        for run in range(10):
            note = self.make_note(data_file_bytes("12,0,0,0", "7000,5000,1500,3000", "x"))
            note.start()
            wait_managed(self, note)
            # The window either stays maximized or, unmaximized, has the file's frame.
            ok = lambda: self.STATE in self.x.state(note.window) or note.frame() == (200, 100, 467, 333)
            try:
                wait_until(ok, what="maximized or the file's frame")
            except AssertionError:
                self.fail(f"run {run + 1}: state {self.x.state(note.window)}, frame {note.frame()}")
            note.close_and_wait()
            self.assertEqual(note.read_data().geometry, "7000,5000,1500,3000", f"run {run + 1}")

if __name__ == "__main__":
    unittest.main()

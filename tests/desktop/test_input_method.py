"""Japanese typed through an input method: with fcitx5 and its Anthy engine running on the test's
display (and a session bus of its own), romaji typed into the note composes kana, Space converts
them and Return commits the conversion; the note saves the Japanese text in code page 932.

Installs nothing: skips (exit 77) when fcitx5, its Qt 6 front end, Anthy or D-Bus are missing
(Debian: fcitx5 fcitx5-frontend-qt6 fcitx5-anthy dbus)."""

import glob
import os
import re
import shutil
import sys
import subprocess

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from harness import check, fail

PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=anthy

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=anthy
Layout=

[GroupOrder]
0=Default
"""

# Every new input context starts with the input method on, as after the user's trigger key.
CONFIG = """[Behavior]
ActiveByDefault=True
ShareInputState=No
"""

IM_ENV = {"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx", "GTK_IM_MODULE": "fcitx"}


def dbus_call(s, destination, path, method, *arguments):
    result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + destination,
                             path, method, *arguments], env=s.env, capture_output=True, timeout=10)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""


def main():
    args = harness.arguments()
    harness.need("Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo", "fcitx5",
                  "dbus-daemon", "dbus-send")
    plugins = glob.glob("/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so")
    engines = glob.glob("/usr/lib/*/fcitx5/anthy.so")
    if not plugins or not engines:
        print("SKIP: not installed: " + " ".join(
            name for name, found in (("fcitx5-frontend-qt6", plugins), ("fcitx5-anthy", engines))
            if not found))
        raise SystemExit(harness.SKIP)

    with harness.temp_folder() as root:
        folder = os.path.join(root, "program")
        os.mkdir(folder)
        program = os.path.join(folder, "vokil")
        shutil.copy2(args.program, program)
        data_file = os.path.join(folder, "vokil.dat")
        harness.write_data_file(data_file,
                                harness.data_file_bytes("12,0,0,0", "6000,3600,1500,1500", ""))

        with harness.session() as s:
            config = os.path.join(s.env["XDG_CONFIG_HOME"], "fcitx5")
            os.makedirs(config)
            with open(os.path.join(config, "profile"), "w") as f:
                f.write(PROFILE)
            with open(os.path.join(config, "config"), "w") as f:
                f.write(CONFIG)

            # A session bus of the test's own, its socket in the private runtime folder.
            bus = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                 "--address=unix:path=" + os.path.join(s.env["XDG_RUNTIME_DIR"], "bus")],
                env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
            s.processes.append(bus)
            address = bus.stdout.readline().decode().strip()
            if not address:
                fail("dbus-daemon did not start")
            s.env["DBUS_SESSION_BUS_ADDRESS"] = address

            im = subprocess.Popen(
                ["fcitx5", "--disable=wayland,waylandim,notificationitem,kimpanel"],
                env=s.env, stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(root, "fcitx5.log"), "wb"), start_new_session=True)
            s.processes.append(im)

            def fcitx_ready():
                if im.poll() is not None:
                    with open(os.path.join(root, "fcitx5.log"), "rb") as log:
                        fail("fcitx5 exited: " + log.read()[-4000:].decode("utf-8", "replace"))
                return "boolean true" in dbus_call(
                    s, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5")
            harness.wait_for("fcitx5 on the session bus", fcitx_ready)
            # As in a desktop session, where the input method starts with the session, the note
            # starts once fcitx5 has finished starting: its user interface is the last to load.
            harness.wait_for("fcitx5 to finish starting", lambda: '"classicui"' in dbus_call(
                s, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1.CurrentUI"))
            check(im.poll() is None, "fcitx5 still runs once it has finished starting")

            process = s.start(program, extra_env=IM_ENV)
            window = s.note_window(process)
            harness.wait_for("openbox to give the note the focus",
                              lambda: "0x%x" % window in s.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))

            # The text area's input context in fcitx5, made for the note's window and ready once
            # the front end has set its capabilities. Until the first key it may still count as
            # unfocused: the Qt front end focuses it with each key it passes on.
            def context():
                info = dbus_call(s, "org.fcitx.Fcitx5", "/controller",
                                 "org.fcitx.Fcitx.Controller1.DebugInfo")
                return [line for line in info.splitlines()
                        if "program:vokil" in line and not re.search(r"\bcap:0\b", line)]
            harness.wait_for("the note's input context in fcitx5", context)

            # Romaji compose にほんご, Space converts to 日本語, Return commits it.
            s.run("xdotool", "type", "--delay", "30", "nihongo")
            s.run("xdotool", "key", "--delay", "30", "space", "Return")

            # The note saves by itself once the text settles; that shows the commit has arrived.
            def saved_text():
                try:
                    return harness.read_data_file(data_file).text
                except (OSError, ValueError, AssertionError):
                    return ""
            if not harness.poll(lambda: saved_text() == "日本語", deadline=20):
                fail("the note's text is %r, not 日本語 (romaji, kana or conversion lost)" % saved_text())
            check(any("focus:1" in line for line in context()), "the input context has the focus")
            check('"anthy"' in dbus_call(s, "org.fcitx.Fcitx5", "/controller",
                                         "org.fcitx.Fcitx.Controller1.CurrentInputMethod"),
                  "Anthy is the input method of the focused context")

            check(s.close(window, process) == 0, "the note exits with 0 after the window manager closes it")
        with open(data_file, "rb") as f:
            raw = f.read()
        check(raw.endswith(b'"' + "日本語".encode("cp932") + b'"\r\n') and not raw.startswith(b"\xef\xbb\xbf"),
              "vokil.dat holds 日本語 in code page 932: %r" % raw)


if __name__ == "__main__":
    main()

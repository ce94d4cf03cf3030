"""The user install: cmake --install into a folder the user owns puts the program there and, for
that user only, a valid launcher pointing at it, the icon, and an autostart entry only when asked
for. A staged install (DESTDIR) writes nothing into the home folder. The launcher, started the way
a desktop starts it, opens the note, whose window class is the launcher's StartupWMClass."""

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from desktop_entry import exec_arguments, read_entry, unescape_string
from harness import check, fail


def install(build, prefix, env, *extra):
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix, *extra], env=env,
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        fail("cmake --install failed:\n" + result.stdout.decode() + result.stderr.decode())
    return result.stdout.decode()


def home_env(root, xdg=True):
    home = os.path.join(root, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "DESTDIR"):
        env.pop(name, None)
    env["HOME"] = home
    if xdg:
        env["XDG_DATA_HOME"] = os.path.join(root, "data")
        env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
    return env


def files_under(folder):
    found = []
    for base, _, names in os.walk(folder):
        found += [os.path.join(base, n) for n in names]
    return sorted(found)


def check_entry(path, program, what):
    check(os.path.isfile(path), what + " is at " + path)
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    check(result.returncode == 0 and not result.stdout.strip(),
          what + " passes desktop-file-validate " + (result.stdout + result.stderr).strip())
    keys = read_entry(path)
    check(keys.get("Type") == "Application", what + " is an application")
    check(keys.get("Name") == "Vokil" and keys.get("Name[ja]") == "ヴォキル",
          what + " is named Vokil / ヴォキル")
    check(bool(keys.get("Comment")) and bool(keys.get("Comment[ja]")),
          what + " has an English and a Japanese comment")
    check("Utility" in keys.get("Categories", "").split(";"), what + " is in Utility")
    check(keys.get("StartupWMClass") == "vokil", what + " names the window class vokil")
    check(keys.get("Icon") == "vokil", what + " uses the icon vokil")
    check(exec_arguments(keys.get("Exec", "")) == [program],
          what + " runs " + program + " (Exec=" + keys.get("Exec", "") + ")")
    check(unescape_string(keys.get("TryExec", "")) == program, what + " tries " + program)
    return keys


def main():
    args = harness.arguments()
    harness.need("cmake", "desktop-file-validate", "gio", "Xvfb", "openbox", "xdotool", "wmctrl",
                  "xprop")
    with harness.temp_folder() as root:
        # A prefix with characters that the Exec line must quote or escape. (A % is written %% as
        # it should be, but GLib then looks for the program under the %% name and drops the
        # entry, so the test's path has none.)
        prefix = os.path.join(root, "My Apps", "vo$kil")
        env = home_env(root)
        data, config = env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]
        out = install(args.build, prefix, env)
        program = os.path.join(prefix, "vokil")
        check(os.path.isfile(program) and os.access(program, os.X_OK),
              "the program is installed at the top of the prefix")
        check(os.listdir(prefix) == ["vokil"], "the install folder holds the program alone")

        launcher = os.path.join(data, "applications", "vokil.desktop")
        check_entry(launcher, program, "the launcher")
        icon = os.path.join(data, "icons", "hicolor", "scalable", "apps", "vokil.svg")
        check(os.path.isfile(icon), "the icon is in the user's hicolor theme")
        check(ElementTree.parse(icon).getroot().tag == "{http://www.w3.org/2000/svg}svg",
              "the icon is an SVG picture")
        check(not os.path.exists(os.path.join(config, "autostart")),
              "no autostart entry without the option")
        check(not os.path.exists(os.path.join(env["HOME"], ".local"))
              and not os.path.exists(os.path.join(env["HOME"], ".config")),
              "nothing goes under HOME when the XDG folders are set")
        manifest = open(os.path.join(args.build, "install_manifest.txt"), encoding="utf-8").read()
        check(launcher in manifest and icon in manifest,
              "install_manifest.txt lists the launcher and the icon, for removal")
        check(launcher in out, "cmake --install tells where the launcher went")

        # Asked for by component: the autostart entry, pointing at the same program.
        install(args.build, prefix, env, "--component", "autostart")
        check_entry(os.path.join(config, "autostart", "vokil.desktop"), program,
                    "the autostart entry (--component autostart)")

        # Without the XDG variables the defaults under HOME are used.
        env2 = home_env(os.path.join(root, "defaults"), xdg=False)
        prefix2 = os.path.join(root, "defaults", "opt", "vokil")
        install(args.build, prefix2, env2)
        install(args.build, prefix2, env2, "--component", "autostart")
        home2 = env2["HOME"]
        check_entry(os.path.join(home2, ".local", "share", "applications", "vokil.desktop"),
                    os.path.join(prefix2, "vokil"), "the launcher under ~/.local/share")
        check(os.path.isfile(os.path.join(home2, ".local", "share", "icons", "hicolor", "scalable",
                                          "apps", "vokil.svg")),
              "the icon under ~/.local/share/icons")
        check(os.path.isfile(os.path.join(home2, ".config", "autostart", "vokil.desktop")),
              "the autostart entry under ~/.config/autostart")

        # A staged install, as packaging does, puts the program under DESTDIR and nothing in HOME.
        env3 = home_env(os.path.join(root, "staged"))
        env3["DESTDIR"] = os.path.join(root, "staged", "stage")
        install(args.build, "/opt/vokil", env3)
        install(args.build, "/opt/vokil", env3, "--component", "autostart")
        check(os.path.isfile(os.path.join(env3["DESTDIR"], "opt", "vokil", "vokil")),
              "a staged install puts the program under DESTDIR")
        check(files_under(os.path.join(root, "staged", "home")) == []
              and not os.path.exists(env3["XDG_DATA_HOME"])
              and not os.path.exists(env3["XDG_CONFIG_HOME"]),
              "a staged install writes no launcher, icon or autostart entry")

        # The configure option puts the autostart entry into the default install.
        optioned = os.path.join(root, "build-autostart")
        result = subprocess.run(["cmake", "-S", args.source, "-B", optioned, "-DVOKIL_AUTOSTART=ON"],
                                capture_output=True, timeout=170)
        if result.returncode != 0:
            fail("configuring with VOKIL_AUTOSTART=ON failed: " + result.stderr.decode())
        env4 = home_env(os.path.join(root, "optioned"))
        prefix4 = os.path.join(root, "optioned", "vokil")
        # Only the launcher component: this build tree has not built the program.
        install(optioned, prefix4, env4, "--component", "launcher")
        check_entry(os.path.join(env4["XDG_CONFIG_HOME"], "autostart", "vokil.desktop"),
                    os.path.join(prefix4, "vokil"), "the autostart entry (VOKIL_AUTOSTART=ON)")

        # The launcher starts the installed note as a desktop does, and its window's class is the
        # one the launcher names, so a dock can match the two.
        with harness.session() as s:
            s.env.update({"XDG_DATA_HOME": data, "XDG_CONFIG_HOME": config})
            # The note inherits gio's output, so that goes to a file rather than a pipe.
            with open(os.path.join(root, "gio.log"), "w+b") as log:
                launched = subprocess.run(["gio", "launch", launcher], env=s.env, stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=log, timeout=60)
                log.seek(0)
                check(launched.returncode == 0,
                      "gio launch starts the launcher " + log.read().decode("utf-8", "replace").strip())
            out = s.run("xdotool", "search", "--sync", "--onlyvisible", "--classname", "vokil")
            window = int(out.split()[0])
            wm_class = s.prop(window, "WM_CLASS")
            check('= "vokil", "vokil"' in wm_class, "the launched window's class: " + wm_class.strip())
            pid = int(s.prop(window, "_NET_WM_PID").split("=")[1])
            check(os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(program),
                  "the launched program is the installed one")
            s.run("wmctrl", "-i", "-c", "0x%x" % window)
            harness.wait_for("the launched note to exit",
                              lambda: not os.path.exists("/proc/%d" % pid)
                              or open("/proc/%d/stat" % pid).read().split()[2] == "Z")
            harness.wait_for("its data file", lambda: os.path.exists(os.path.join(prefix, "vokil.dat")))
            check(harness.read_data_file(os.path.join(prefix, "vokil.dat")).text == "",
                  "the launched note wrote an empty note into the install folder")


if __name__ == "__main__":
    main()

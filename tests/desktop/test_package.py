"""The package: CPack makes a .tar.gz of a folder with the program (stripped), its launcher, its
icon and a README; unpacked in a new folder, the program there starts, takes typing, closes
through the window manager, and writes its data file next to itself, in that folder, holding what
was typed."""

import glob
import os
import re
import shutil
import sys
import subprocess
import tarfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
import package_readme
from desktop_entry import read_entry
from harness import check, fail

BESIDE_THE_PROGRAM = ["LICENSE", "README", "THIRD-PARTY-NOTICES.txt", "vokil.desktop", "vokil.svg"]


def check_licences(folder, source_dir):
    """The project's licence as the source has it, and the notices naming what the program links."""
    with open(os.path.join(folder, "LICENSE"), "rb") as packaged, \
            open(os.path.join(source_dir, "LICENSE"), "rb") as source:
        check(packaged.read() == source.read(), "the package's LICENSE is the project's")
    with open(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), encoding="ascii") as f:
        notices = f.read()
    check("Qt 6" in notices and "Lesser General Public License" in notices,
          "the notices name Qt and its licence")


def check_stripped(program):
    """No symbol table and no debug information: what a user runs needs neither."""
    sections = subprocess.run(["readelf", "-S", "-W", program], capture_output=True, check=True,
                              timeout=60).stdout.decode()
    names = [line.split("]", 1)[1].split()[0] for line in sections.splitlines()
             if line.strip().startswith("[") and "]" in line and line.split("]", 1)[1].split()]
    check(".text" in names, "readelf lists the program's sections")
    kept = [n for n in names if n == ".symtab" or n.startswith(".debug")]
    check(not kept, "the packaged program is stripped (sections left: %s)" % " ".join(kept))


def check_launcher(path):
    keys = read_entry(path)
    check(keys.get("Exec") == "vokil" and keys.get("Icon") == "vokil",
          "the packaged launcher starts vokil with its icon")
    if shutil.which("desktop-file-validate"):
        valid = subprocess.run(["desktop-file-validate", path], capture_output=True, timeout=60)
        check(valid.returncode == 0, "the packaged launcher is valid: "
              + valid.stdout.decode() + valid.stderr.decode())


def check_readme(source_dir, root, path, version):
    """The packaged README is Linux's, made from the one source of both packages' READMEs, and
    shares its shared paragraphs word for word with the Windows README made from it."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    check("vokil.dat" in text, "the README says where the note lives")
    check(b"\r" not in raw and text.index("ヴォキル") == 0,
          "the README has LF line ends and starts in Japanese")
    check(raw == package_readme.make(source_dir, "Linux", os.path.join(root, "README"), version),
          "the packaged README is the one made from " + package_readme.SOURCE)
    source = package_readme.read_source(source_dir, version)
    pieces = package_readme.shared_pieces(source)
    windows = package_readme.make(source_dir, "Windows", os.path.join(root, "README.txt"), version)
    for name, readme in (("Linux", raw), ("Windows", windows)):
        missing = package_readme.missing_shared(package_readme.as_text(readme), pieces)
        check(missing is None, "the %s README holds every shared paragraph, in order; missing:\n%s"
              % (name, missing))
    lines = set(text.splitlines())
    check(package_readme.only_in(source, "linux") <= lines
          and not package_readme.only_in(source, "windows") & lines,
          "the README holds the Linux blocks and none of the Windows ones")


def main():
    args = harness.arguments()
    harness.need("cpack", "readelf", "Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo")
    with harness.temp_folder() as root:
        out = os.path.join(root, "out")
        made = subprocess.run(["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"),
                               "-B", out], capture_output=True, timeout=170, cwd=root)
        if made.returncode != 0:
            fail("cpack failed:\n" + made.stdout.decode() + made.stderr.decode())
        packages = glob.glob(os.path.join(out, "vokil-*-Linux.tar.gz"))
        check(len(packages) == 1, "cpack made one package: " + " ".join(map(os.path.basename, packages)))

        unpacked = os.path.join(root, "unpacked")
        os.mkdir(unpacked)
        with tarfile.open(packages[0]) as archive:
            names = archive.getnames()
            top = os.path.basename(packages[0])[:-len(".tar.gz")]
            files = sorted(n for n in names if archive.getmember(n).isfile())
            check(files == sorted(top + "/" + n for n in BESIDE_THE_PROGRAM + ["vokil"]),
                  "the package holds the program, its launcher, icon, README and licences, in " + top
                  + "/: " + " ".join(files))
            if hasattr(tarfile, "data_filter"):
                archive.extractall(unpacked, filter="data")
            else:
                archive.extractall(unpacked)
        program = os.path.join(unpacked, top, "vokil")
        check(os.access(program, os.X_OK), "the unpacked program is executable")
        check_stripped(program)
        check_launcher(os.path.join(unpacked, top, "vokil.desktop"))
        check_licences(os.path.join(unpacked, top), args.source)
        check_readme(args.source, root, os.path.join(unpacked, top, "README"),
                     top[len("vokil-"):-len("-Linux")])
        data_file = os.path.join(unpacked, top, "vokil.dat")
        check(not os.path.exists(data_file), "no data file before the first run")

        with harness.session() as s:
            process = s.start(program)
            window = s.note_window(process)
            caption = s.prop(window, "_NET_WM_NAME")
            check("簡易付箋紙システム 「ヴォキル」" in caption, "the caption: " + caption.strip())
            s.run("xdotool", "windowactivate", "--sync", str(window))
            s.run("xdotool", "type", "--delay", "15", "packaged note")
            status = s.close(window, process)
            check(status == 0, "the note exits with 0 after the window manager closes it")
        check(os.path.isfile(data_file), "vokil.dat is written next to the unpacked program")
        text = harness.read_data_file(data_file).text
        check(text == "packaged note", "the data file holds the typed text: %r" % text)
        # The note's history may hold a version of the typing, if its pause came before the
        # close: one folder, holding the history's own names only.
        beside = sorted(os.listdir(os.path.dirname(program)))
        history = os.path.join(os.path.dirname(program), "vokil-history")
        expected = BESIDE_THE_PROGRAM + ["vokil", "vokil.dat"]
        if os.path.isdir(history):
            expected.append("vokil-history")
            names = os.listdir(history)
            check(all(re.fullmatch(r"\d{8}-\d{6}(-\d+)?_[A-Za-z0-9-]+_[a-z-]+\.(txt|dat)", n)
                      for n in names), "the history holds its own files only: %r" % names)
        check(beside == sorted(expected), "nothing else is left in the program's folder: %r" % beside)


if __name__ == "__main__":
    main()

"""The package: CPack makes a .tar.gz of the install folder; unpacked in a new folder, the program
there starts, takes typing, closes through the window manager, and writes its data file next to
itself, in that folder, holding what was typed."""

import glob
import os
import subprocess
import tarfile

import xsession
from xsession import check, fail


def main():
    args = xsession.arguments()
    xsession.need("cpack", "Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo")
    with xsession.temp_folder() as root:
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
            check(sorted(n for n in names if archive.getmember(n).isfile()) == [top + "/vokil"],
                  "the package holds the program alone, in " + top + "/")
            if hasattr(tarfile, "data_filter"):
                archive.extractall(unpacked, filter="data")
            else:
                archive.extractall(unpacked)
        program = os.path.join(unpacked, top, "vokil")
        check(os.access(program, os.X_OK), "the unpacked program is executable")
        data_file = os.path.join(unpacked, top, "vokil.dat")
        check(not os.path.exists(data_file), "no data file before the first run")

        with xsession.session(os.path.join(root, "x")) as s:
            process = s.start(program)
            window = s.note_window(process)
            caption = s.prop(window, "_NET_WM_NAME")
            check("簡易付箋紙システム 「ヴォキル」" in caption, "the caption: " + caption.strip())
            s.x("xdotool", "windowactivate", "--sync", str(window))
            s.x("xdotool", "type", "--delay", "15", "packaged note")
            status = s.close(window, process)
            check(status == 0, "the note exits with 0 after the window manager closes it")
        check(os.path.isfile(data_file), "vokil.dat is written next to the unpacked program")
        _, _, text = xsession.read_note(data_file)
        check(text == "packaged note", "the data file holds the typed text: %r" % text)
        check(sorted(os.listdir(os.path.dirname(program))) == ["vokil", "vokil.dat"],
              "nothing else is left in the program's folder")


if __name__ == "__main__":
    main()

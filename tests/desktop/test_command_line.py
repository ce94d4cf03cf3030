"""vokil --help and --version print and exit 0 before Qt starts, so they work with no display at
all and open no window; an unknown option or argument exits 2 with a line on standard error;
Qt's own options (with their values) are let through."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
from harness import check  # noqa: E402


def main():
    args = harness.arguments()
    with open(os.path.join(args.build, "CMakeCache.txt"), encoding="utf-8") as cache:
        version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read(), re.M).group(1)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    with tempfile.TemporaryDirectory() as folder:
        def run(*arguments):
            r = subprocess.run([args.program, *arguments], env=env, cwd=folder,
                               capture_output=True, timeout=30)
            return r.returncode, r.stdout.decode(), r.stderr.decode()

        cases = [
            (["--version"], 0, "vokil %s\n" % version, ""),
            (["--help"], 0, "使い方: vokil [--help | --version]", ""),
            (["-h"], 0, "使い方: vokil [--help | --version]", ""),
            (["-display", ":9", "--version"], 0, "vokil %s\n" % version, ""),
            (["--version", "--bogus"], 0, "vokil %s\n" % version, ""),
            (["--bogus"], 2, "", "不明なオプションです: --bogus"),
            (["-display"], 2, "", "オプションに値がありません: -display"),
            (["note.txt"], 2, "", "この引数は使えません: note.txt"),
            (["-reverse=1"], 2, "", "-reverse=1"),
        ]
        for arguments, status, out, err in cases:
            got = run(*arguments)
            check(got[0] == status and out in got[1] and err in got[2]
                  and (out != "" or got[1] == "") and (err != "" or got[2] == ""),
                  "vokil %s: %r" % (" ".join(arguments), got))
        check(os.listdir(folder) == [], "nothing written where the answers ran")
        check("--version" in run("--help")[1].split("\n", 3)[-1], "the help lists --version")


if __name__ == "__main__":
    main()

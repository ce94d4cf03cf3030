#!/usr/bin/env python3
"""Times vokil.exe's start-up under Wine against the bare Win32 floor (baseline_win32.exe), on a
private Xvfb with openbox and a private Wine prefix with its wineserver kept running, and prints
the medians and their ratio. Started by bench/run_wine.sh, which builds the programs first.

Start-up is what bench/xlaunch measures: from just before the loader is started to the moment
the window is mapped and its whole client area (the design's 452 x 275 pixels) has been drawn.
The two programs run interleaved (A B A B) in the same run, so that a busy machine slows both
alike; the first runs, which start the prefix's services, are not counted.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "gui"))
os.environ["VOKIL_LAUNCHER"] = "wine"
import harness  # noqa: E402  (the one X and Wine session helper of the tests)

DESIGN_CLIENT = "452x275"
TARGET = 1.05
SMALL_TEXT = ("買い物：牛乳、卵、食パン\n"
              "１５時から第二会議室で打ち合わせ「資料を忘れずに」\n"
              "電話 03-1234-5678 (田中さん)\n"
              "来週の予定：月曜 提出、水曜 出張、金曜 締め切り")


def fail(message):
    print(f"wine_bench: {message}", file=sys.stderr)
    sys.exit(1)


class Subject:
    """One program in a folder of its own, started the same way every run."""

    def __init__(self, name, exe, folder, data=None):
        self.name = name
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, os.path.basename(exe))
        shutil.copy2(exe, self.exe)
        self.data = data
        self.times = []
        self.errors = []

    def run(self, desktop, xlaunch, log, count=True):
        if self.data is not None:
            # The note's close is not part of the measure: it is killed once painted, so its
            # data file is put back as it was before every run.
            with open(os.path.join(self.folder, "vokil.dat"), "wb") as f:
                f.write(self.data)
        command = [xlaunch, "--timeout", "60", "--log", log, "--expect-client", DESIGN_CLIENT,
                   "--", *desktop.wine.command(self.exe)]
        done = subprocess.run(command, env=desktop.env, capture_output=True, text=True,
                              cwd=self.folder)
        values = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
        if done.returncode != 0 or "startup_s" not in values:
            self.errors.append(done.stderr.strip() or f"exit {done.returncode}")
            return
        if count:
            self.times.append(float(values["startup_s"]))

    def median(self):
        return statistics.median(self.times) if self.times else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True, help="vokil.exe")
    parser.add_argument("--baseline", required=True, help="baseline_win32.exe")
    parser.add_argument("--xlaunch", required=True, help="vokil_xlaunch (built for Linux)")
    parser.add_argument("--rounds", type=int, default=15, help="counted runs of each program")
    parser.add_argument("--warmup", type=int, default=2, help="runs of each program not counted")
    args = parser.parse_args()
    for path in (args.exe, args.baseline, args.xlaunch):
        if not os.path.isfile(path):
            fail(f"{path} is missing")

    work = tempfile.mkdtemp(prefix="vokil-wine-bench-")
    desktop = harness.Desktop()
    try:
        log = os.path.join(work, "programs.log")
        small = harness.data_file_bytes(text=SMALL_TEXT)
        subjects = [Subject("baseline", args.baseline, work),
                    Subject("vokil-empty", args.exe, work),
                    Subject("vokil-small", args.exe, work, data=small)]
        for _ in range(args.warmup):
            for subject in subjects:
                subject.run(desktop, args.xlaunch, log, count=False)
        for _ in range(args.rounds):
            for subject in subjects:
                subject.run(desktop, args.xlaunch, log)
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    baseline = subjects[0].median()
    if baseline is None:
        fail("the baseline never painted: " + "; ".join(subjects[0].errors[:3]))
    print(f"Start-up to the first whole paint under Wine 8 ({args.rounds} runs each, medians; "
          f"target: vokil.exe <= {TARGET:.2f} x the baseline)")
    print()
    print("| program | start-up | against baseline_win32.exe | runs | failed |")
    print("|---|---|---|---|---|")
    worst = 0.0
    for subject in subjects:
        median = subject.median()
        if median is None:
            print(f"| {subject.name} | - | - | 0 | {len(subject.errors)} |")
            continue
        ratio = median / baseline
        if subject is not subjects[0]:
            worst = max(worst, ratio)
        print(f"| {subject.name} | {median * 1000:.1f} ms | {ratio:.3f} x | {len(subject.times)} "
              f"| {len(subject.errors)} |")
    for subject in subjects:
        for error in subject.errors[:3]:
            print(f"{subject.name}: {error}", file=sys.stderr)
    print()
    verdict = "met" if 0 < worst <= TARGET else "missed"
    print(f"ratio={worst:.3f} (target {TARGET:.2f}: {verdict})")
    if any(subject.median() is None for subject in subjects):
        sys.exit(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times vokil.exe's start-up under Wine against the bare Win32 floor (baseline_win32.exe), on a
private Xvfb with openbox and a private Wine prefix with its wineserver kept running, and prints
the medians and their ratio. Started by bench/run_wine.sh, which builds the programs first.

Start-up is what bench/xlaunch measures: from just before the loader is started to the moment
the window is mapped and its whole client area (the design's 452 x 275 pixels) has been drawn.
The two programs run interleaved (A B A B) in the same run, so that a busy machine slows both
alike; the first runs, which start the prefix's services, are not counted. Memory is the
process's peak resident set (VmHWM) at that moment, against the same floor; with --where, the
resident memory of each program at its paint is also summed by what is mapped (the program's
image, each DLL, Wine's own libraries, the heap and other anonymous memory), from one run each.
With --compare, another vokil.exe (an older build) runs interleaved with the rest, against the
same floors, and the note is also set against it: a change measured in one run.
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
MEMORY_TARGET = 1.10
SMALL_TEXT = ("買い物：牛乳、卵、食パン\n"
              "１５時から第二会議室で打ち合わせ「資料を忘れずに」\n"
              "電話 03-1234-5678 (田中さん)\n"
              "来週の予定：月曜 提出、水曜 出張、金曜 締め切り")
# A longer note: the small note's lines 500 times over (2,000 lines, 44,000 characters), whose
# layout in the text area shows in the start-up.
LONG_TEXT = "\n".join([SMALL_TEXT] * 500)


def fail(message):
    print(f"wine_bench: {message}", file=sys.stderr)
    sys.exit(1)


class Subject:
    """One program in a folder of its own, started the same way every run."""

    def __init__(self, name, exe, folder, data=None, args=(), as_name=None):
        self.name = name
        self.args = list(args)
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, as_name or os.path.basename(exe))
        shutil.copy2(exe, self.exe)
        self.data = data
        self.times = []
        self.memory = []  # VmHWM at the paint, KiB
        self.errors = []

    def run(self, desktop, xlaunch, log, count=True, smaps=None):
        if self.data is not None:
            # The note's close is not part of the measure: it is killed once painted, so its
            # data file is put back as it was before every run.
            with open(os.path.join(self.folder, "vokil.dat"), "wb") as f:
                f.write(self.data)
        command = [xlaunch, "--timeout", "60", "--log", log, "--expect-client", DESIGN_CLIENT]
        if smaps:
            command += ["--smaps", smaps]
        command += ["--", *desktop.wine.command(self.exe, *self.args)]
        done = subprocess.run(command, env=desktop.env, capture_output=True, text=True,
                              cwd=self.folder)
        values = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
        if done.returncode != 0 or "startup_s" not in values:
            self.errors.append(done.stderr.strip() or f"exit {done.returncode}")
            return
        if count:
            self.times.append(float(values["startup_s"]))
            self.memory.append(int(values["hwm_at_paint_kb"]))

    def median(self):
        return statistics.median(self.times) if self.times else None

    def median_memory(self):
        return statistics.median(self.memory) if self.memory else None


def resident_by_mapping(smaps):
    """KiB resident, summed by what is mapped: a file by its name, anonymous memory as one."""
    totals = {}
    name = None
    with open(smaps) as f:
        for line in f:
            fields = line.split()
            if fields and "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                path = fields[5] if len(fields) > 5 else ""
                name = os.path.basename(path) if path.startswith("/") else (path or "[anonymous]")
            elif fields and fields[0] == "Rss:":
                totals[name] = totals.get(name, 0) + int(fields[1])
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True, help="vokil.exe")
    parser.add_argument("--baseline", required=True, help="baseline_win32.exe")
    parser.add_argument("--xlaunch", required=True, help="vokil_xlaunch (built for Linux)")
    parser.add_argument("--rounds", type=int, default=15, help="counted runs of each program")
    parser.add_argument("--warmup", type=int, default=2, help="runs of each program not counted")
    parser.add_argument("--compare", metavar="EXE",
                        help="another vokil.exe (an older build), run interleaved with the rest "
                        "and set against the same floors")
    parser.add_argument("--where", action="store_true",
                        help="also sum each program's resident memory by mapping, from one run")
    args = parser.parse_args()
    for path in (args.exe, args.baseline, args.xlaunch, *([args.compare] if args.compare else [])):
        if not os.path.isfile(path):
            fail(f"{path} is missing")

    work = tempfile.mkdtemp(prefix="vokil-wine-bench-")
    desktop = harness.Desktop()
    try:
        log = os.path.join(work, "programs.log")
        # Each note with text, and the floor showing the same text as the note's text area holds
        # it. The frame is the one that the design's client area has in Wine's own frame
        # figures, so that each note opens at the design's client size too.
        subjects = [Subject("baseline", args.baseline, work),
                    Subject("vokil-empty", args.exe, work)]
        notes = [("empty", None)]
        for kind, text in (("small", SMALL_TEXT), ("long", LONG_TEXT)):
            data = harness.data_file_bytes(geometry="6900,4530,1410,2235", text=text)
            shown = os.path.join(work, kind + ".txt")
            with open(shown, "wb") as f:
                f.write(text.replace("\n", "\r\n").encode("utf-16-le"))
            subjects += [Subject("baseline-" + kind, args.baseline, work,
                                 args=["Z:" + shown.replace("/", "\\")]),
                         Subject("vokil-" + kind, args.exe, work, data=data)]
            notes.append((kind, data))
        if args.compare:
            # Under the note's own name, so that it finds its data file as the note does.
            subjects += [Subject("compare-" + kind, args.compare, work, data=data,
                                 as_name="vokil.exe") for kind, data in notes]
        for _ in range(args.warmup):
            for subject in subjects:
                subject.run(desktop, args.xlaunch, log, count=False)
        for _ in range(args.rounds):
            for subject in subjects:
                subject.run(desktop, args.xlaunch, log)
        where = {}
        if args.where:
            for subject in subjects:
                smaps = os.path.join(work, subject.name + ".smaps")
                subject.run(desktop, args.xlaunch, log, count=False, smaps=smaps)
                if os.path.exists(smaps):
                    where[subject.name] = resident_by_mapping(smaps)
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    # Each note against the floor showing what it shows: the empty note against the empty
    # baseline, a note with text against the baseline showing the same text.
    by_name = {subject.name: subject for subject in subjects}
    floors = {}
    for kind in ("empty", "small", "long"):
        floor = by_name["baseline" if kind == "empty" else "baseline-" + kind]
        floors["vokil-" + kind] = floor
        floors["compare-" + kind] = floor
    for floor in set(floors.values()):
        if floor.median() is None:
            fail(f"{floor.name} never painted: " + "; ".join(floor.errors[:3]))
    print(f"Start-up to the first whole paint under Wine 8 ({args.rounds} runs each, medians; "
          f"target: vokil.exe <= {TARGET:.2f} x the baseline showing the same text)")
    print()
    print("| program | start-up | against | ratio | runs | failed |")
    print("|---|---|---|---|---|---|")
    worst = 0.0
    for subject in subjects:
        median = subject.median()
        floor = floors.get(subject.name)
        if median is None:
            print(f"| {subject.name} | - | {floor.name if floor else '-'} | - | 0 "
                  f"| {len(subject.errors)} |")
            continue
        ratio = median / floor.median() if floor else 1.0
        if floor and subject.name.startswith("vokil-"):
            worst = max(worst, ratio)
        print(f"| {subject.name} | {median * 1000:.1f} ms | {floor.name if floor else '(floor)'} "
              f"| {ratio:.3f} x | {len(subject.times)} | {len(subject.errors)} |")
    for subject in subjects:
        for error in subject.errors[:3]:
            print(f"{subject.name}: {error}", file=sys.stderr)
    print()
    print(f"Peak resident memory at the first whole paint (VmHWM, medians; target: vokil.exe <= "
          f"{MEMORY_TARGET:.2f} x the same floor)")
    print()
    print("| program | memory | against | ratio |")
    print("|---|---|---|---|")
    worst_memory = 0.0
    for subject in subjects:
        kib = subject.median_memory()
        floor = floors.get(subject.name)
        if kib is None:
            continue
        ratio = kib / floor.median_memory() if floor and floor.median_memory() else 1.0
        if floor and subject.name.startswith("vokil-"):
            worst_memory = max(worst_memory, ratio)
        print(f"| {subject.name} | {kib / 1024:.1f} MiB | {floor.name if floor else '(floor)'} "
              f"| {ratio:.3f} x |")
    if args.compare:
        print()
        print("vokil.exe against the compared exe (medians of the same run):")
        print()
        print("| note | start-up | memory |")
        print("|---|---|---|")
        for kind in ("empty", "small", "long"):
            new, old = by_name["vokil-" + kind], by_name["compare-" + kind]
            if new.median() and old.median() and old.median_memory():
                print(f"| {kind} | {new.median() / old.median():.3f} x "
                      f"| {new.median_memory() / old.median_memory():.3f} x |")
    if where:
        names = [s.name for s in subjects if s.name in where]
        keys = sorted({k for n in names for k in where[n]},
                      key=lambda k: -max(where[n].get(k, 0) for n in names))
        print()
        print("Resident memory at the paint by mapping, one run each (KiB; the largest 20):")
        print()
        print("| mapping | " + " | ".join(names) + " |")
        print("|---|" + "---|" * len(names))
        for key in keys[:20]:
            print(f"| {key} | " + " | ".join(str(where[n].get(key, 0)) for n in names) + " |")
        print("| **all** | " + " | ".join(str(sum(where[n].values())) for n in names) + " |")
    print()
    verdict = "met" if 0 < worst <= TARGET else "missed"
    print(f"ratio={worst:.3f} (target {TARGET:.2f}: {verdict})")
    memory_verdict = "met" if 0 < worst_memory <= MEMORY_TARGET else "missed"
    print(f"memory_ratio={worst_memory:.3f} (target {MEMORY_TARGET:.2f}: {memory_verdict})")
    if any(subject.median() is None for subject in subjects):
        sys.exit(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs every benchmark of the note against its baseline on a private Xvfb with openbox and
prints one Markdown table. Started by bench/run.sh, which builds the programs first.

Each figure is set beside a baseline measured in the same run, the two interleaved (A B A B),
so that a busy shared machine slows both alike. See docs/benchmarks.md for what is measured
and how.
"""

import argparse
import datetime
import os
import platform
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "gui"))
import harness  # noqa: E402  (the tests' X session helper: how a free display is picked)

CAPTION = "簡易付箋紙システム 「ヴォキル」"
DESIGN_CLIENT = (452, 275)  # pixels: 6780 x 4125 twips
SMALL_GEOMETRY = (6810, 4500, 1455, 2280)  # Width, Height, Top, Left in twips of the frame
SMALL_TEXT = ("買い物：牛乳、卵、食パン\r\n"
              "１５時から第二会議室で打ち合わせ「資料を忘れずに」\r\n"
              "電話 03-1234-5678 (田中さん) \"折り返し\"\r\n"
              "来週の予定：月曜 提出、水曜 出張、金曜 締め切り")
XPAD_INFO = """width 454
height 300
x 153
y 117
follow_font 1
follow_color 1
sticky 0
hidden 0
back rgb(238,238,236)
text rgb(0,0,0)
fontname Sans 9
content content-BENCH0
"""


# What --only picks from: start-up and close, the idles, the large note after an edit, the store,
# the code page 932 converters, a one-line change as edits.
SECTIONS = ("start", "idle", "merge", "store", "converters", "edits")


def fail(message):
    print(f"run_bench: {message}", file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------- notes

def note_record(text, font_size=12, blank=0, on_top=0, corner=0, geometry=SMALL_GEOMETRY):
    """The three records of a data file, in code page 932."""
    w, h, top, left = geometry
    quoted = '"' + text.replace('"', '""') + '"'
    return (f"{font_size},{blank},{on_top},{corner}\r\n{w},{h},{top},{left}\r\n{quoted}\r\n"
            ).encode("cp932")


def japanese_text(size_bytes, seed=932):
    """Note-like Japanese text whose code page 932 form takes about size_bytes: lines of 10 to
    70 characters of kana, common kanji, punctuation and digits, CR LF between lines."""
    kanji = ("日本語文字付箋紙簡易記録予定会議資料確認連絡電話番号住所名前今日明日昨日時間分秒年月"
             "曜火水木金土買物牛乳卵野菜肉魚米書類提出締切週末旅行計画東京大阪京都駅前集合場所"
             "変更注意事項必要準備完了未定重要優先作業開始終了報告相談返事待機中止再開")
    hiragana = [chr(c) for c in range(0x3041, 0x3094)]
    katakana = [chr(c) for c in range(0x30A1, 0x30F5)]
    pool = hiragana * 2 + katakana + list(kanji) * 2 + list("、。「」・ー！？") + list("0123456789")
    rng = random.Random(seed)
    # About 2 bytes a character; make a little more than needed, then cut at a line end.
    chars = rng.choices(pool, k=size_bytes // 2 + 1000)
    lines, i = [], 0
    while i < len(chars):
        n = rng.randint(10, 70)
        lines.append("".join(chars[i:i + n]))
        i += n
    out, used = [], 0
    for line in lines:
        cost = len(line.encode("cp932")) + 2
        if used + cost > size_bytes:
            break
        out.append(line)
        used += cost
    return "\r\n".join(out)


# The key typed into a window before an idle, and how: by the X server's test extension, to the
# window vokil_xlaunch names, made active first as a click would.
TYPED_KEY = "x"
TYPE_KEY = f'xdotool windowactivate --sync "$VOKIL_XLAUNCH_WINDOW" key {TYPED_KEY}'


def file_quiet_seconds():
    """How long the note waits for its folder to be quiet after a change before it reads the
    data file, as core/window/file_watch.h says."""
    with open(os.path.join(os.path.dirname(HERE), "core", "window", "file_watch.h")) as f:
        return int(re.search(r"kFileQuietMs = (\d+);", f.read()).group(1)) / 1000


FILE_QUIET_S = file_quiet_seconds()

# A note longer than the typing limit takes no typed character, but a deletion: Delete at the
# start, where the caret is after the start.
DELETE_KEY = "Delete"
TYPE_DELETE = f'xdotool windowactivate --sync "$VOKIL_XLAUNCH_WINDOW" key {DELETE_KEY}'


def holds_one_more(longer, shorter, byte):
    """Whether `longer` is `shorter` with `byte` put in at one place; with no byte, with one
    character of code page 932 (one or two bytes) put in."""
    extra = len(longer) - len(shorter)
    if extra not in ((1,) if byte else (1, 2)):
        return False
    block = 4096
    start = next((i for i in range(0, len(shorter), block)
                  if longer[i:i + block] != shorter[i:i + block]), len(shorter))
    at = next((i for i in range(start, len(shorter)) if longer[i] != shorter[i]), len(shorter))
    # A two-byte character may differ only from its second byte: look one byte back too.
    return any((byte is None or longer[a:a + extra] == byte)
               and longer[:a] + longer[a + extra:] == shorter for a in {at, max(at - 1, 0)})


# ---------------------------------------------------------------- the display

class Display:
    """A private Xvfb with openbox, ended when the run ends."""

    def __init__(self, xlaunch, workdir):
        self.procs = []
        # A display number picked at random from many, as the tests' harness picks one, not the
        # lowest free one, which another run or a test on this machine may be taking just then;
        # one that was taken after all is tried again with another.
        for _ in range(20):
            number = self._start_xvfb(workdir)
            if number:
                break
        else:
            fail("Xvfb did not start (see xvfb.log)")
        self.procs.append(self.xvfb)
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(workdir, "openbox.log"), "w"))
        self.procs.append(openbox)
        if subprocess.run([xlaunch, "--wait-wm", "--timeout", "30"], env=self.env).returncode:
            self.close()
            fail("openbox did not take the display")

    def _start_xvfb(self, workdir):
        """Starts Xvfb on a free display; its number, or None when Xvfb ended first."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", f":{harness.free_display_guess()}", "-displayfd", str(write_end),
             "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if number.endswith(b"\n"):
            return number.decode().strip()
        self.xvfb.wait()
        return None

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# ---------------------------------------------------------------- one run

def parse_keys(text):
    values = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            try:
                values[key] = float(value)
            except ValueError:
                values[key] = value
    return values


class Subject:
    """A program started the same way every run: its command, its data file and what it must
    look like once shown."""

    def __init__(self, name, argv, env, expect=(), prepare=None, check=None, finish="--close",
                 idle=None, before_idle=(), warmup=None):
        self.name, self.argv, self.env = name, argv, env
        self.expect, self.prepare, self.check, self.finish = list(expect), prepare, check, finish
        self.idle = idle
        self.before_idle = list(before_idle)  # vokil_xlaunch's --before-idle and --await-write
        self.warmup = warmup  # seconds before the idle, instead of the run's
        self.runs = []
        self.errors = []

    def run(self, xlaunch, log, idle=None, idle_warmup=0.0):
        if self.prepare:
            self.prepare()
        cmd = [xlaunch, "--timeout", "120", "--log", log] + self.expect
        if self.finish:
            cmd.append(self.finish)
        if idle:
            # The pointer rests in the middle of the screen, far from the note's corner.
            warmup = idle_warmup if self.warmup is None else self.warmup
            cmd += ["--idle", str(idle), "--idle-warmup", str(warmup), "--warp", "640,512"]
            cmd += self.before_idle
        cmd += ["--"] + self.argv
        before = time.time()
        done = subprocess.run(cmd, env=self.env, capture_output=True, text=True)
        values = parse_keys(done.stdout)
        if done.returncode != 0:
            self.errors.append(done.stderr.strip() or f"exit {done.returncode}")
            return None
        if self.check:
            problem = self.check(before)
            if problem:
                self.errors.append(problem)
                return None
        self.runs.append(values)
        return values

    def median(self, key):
        values = [r[key] for r in self.runs if key in r]
        return statistics.median(values) if values else None

    def quartiles(self, key):
        values = sorted(r[key] for r in self.runs if key in r)
        if len(values) < 4:
            return None
        q = statistics.quantiles(values, n=4)
        return q[0], q[2]


def interleave(subjects, rounds, xlaunch, log, **kw):
    for _ in range(rounds):
        for s in subjects:
            s.run(xlaunch, log, **kw)


# ---------------------------------------------------------------- the table

def ms(seconds):
    return "—" if seconds is None else f"{seconds * 1000:.0f} ms"


def ms_spread(subject, key):
    """The median, and the middle half of the runs when there are enough of them."""
    m = subject.median(key)
    q = subject.quartiles(key)
    if m is None or q is None:
        return ms(m)
    return f"{m * 1000:.0f} ms ({q[0] * 1000:.0f}–{q[1] * 1000:.0f})"


def mib(kb):
    return "—" if kb is None else f"{kb / 1024:.1f} MiB"


def ratio(a, b):
    return None if a is None or b in (None, 0) else a / b


def judged(ok):
    return "—" if ok is None else ("met" if ok else "**missed**")


def run_all(args):
    build = os.path.abspath(args.build_dir)
    vokil = os.path.join(build, "vokil")
    baseline = os.path.join(build, "bench", "vokil_baseline")
    xlaunch = os.path.join(build, "bench", "vokil_xlaunch")
    store_bench = os.path.join(build, "bench", "vokil_store_bench")
    cp932_bench = os.path.join(build, "bench", "vokil_cp932_bench")
    edits_bench = os.path.join(build, "bench", "vokil_text_edits_bench")
    for program in (vokil, baseline, xlaunch, store_bench, cp932_bench, edits_bench):
        if not os.access(program, os.X_OK):
            fail(f"{program} is missing: build first (bench/run.sh does)")
    sections = set(args.only.split(",")) if args.only else set(SECTIONS)
    if sections - set(SECTIONS):
        fail(f"--only takes some of {','.join(SECTIONS)}")
    # Another build's note (an earlier commit's), measured beside this one in the same rounds.
    before = os.path.join(os.path.abspath(args.compare), "vokil") if args.compare else None
    if before and not os.access(before, os.X_OK):
        fail(f"{before} is missing: build that commit first")

    quick = args.quick
    rounds = 1 if quick else args.rounds
    idle_seconds = 2.0 if quick else args.idle
    idle_warmup = 0.5 if quick else 1.0
    big_mb = 1 if quick else 10
    # About 3.9 M UTF-16 code units: under the merge's bound of 8 MiB of text.
    merge_mb = 1 if quick else 7.3
    merge_idle = 1.0 if quick else 3.0  # the seconds measured after an outside write
    merge_after = 1.5 if quick else 4.5  # the memory is read this long after the autosave

    work = tempfile.mkdtemp(prefix="vokil-bench-")
    os.chmod(work, 0o700)
    runtime = os.path.join(work, "runtime")
    home = os.path.join(work, "home")
    os.mkdir(runtime, 0o700)
    os.mkdir(home, 0o700)
    log = os.path.join(work, "programs.log")
    display = Display(xlaunch, work)
    env = dict(display.env, XDG_RUNTIME_DIR=runtime, HOME=home, LC_ALL="C.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    rows = []
    failures = []
    started = time.time()
    try:
        # The same bytes for every run of a scenario, made once.
        big_text = japanese_text(big_mb * 1000000 - 64)
        big_record = note_record(big_text)
        small_record = note_record(SMALL_TEXT)
        big_txt = os.path.join(work, "big.txt")
        with open(big_txt, "w", encoding="utf-8", newline="") as f:
            f.write(big_text.replace("\r\n", "\n"))
        small_txt = os.path.join(work, "small.txt")
        with open(small_txt, "w", encoding="utf-8", newline="") as f:
            f.write(SMALL_TEXT.replace("\r\n", "\n"))

        def note_dir(name, program=vokil):
            d = os.path.join(work, name)
            os.mkdir(d)
            shutil.copy2(program, os.path.join(d, "vokil"))
            return d

        def vokil_subject(name, record, corner=0, typed=False, before_idle=None, kept=None,
                          warmup=None, program=vokil, redraw=False):
            d = note_dir(name, program)
            data = os.path.join(d, "vokil.dat")
            if record is not None and corner:
                record = record.replace(b"12,0,0,0\r\n", b"12,0,0,1\r\n", 1)
            text_part = (record.split(b"\r\n", 2)[2] if record is not None else b'""\r\n')
            if kept is not None:  # the text another program wrote before the idle, kept
                text_part = kept.split(b"\r\n", 2)[2]

            def prepare():
                if record is None:
                    if os.path.exists(data):
                        os.remove(data)
                else:
                    with open(data, "wb") as f:
                        f.write(record)
                    # Dated a day back, so that a file written at the close shows by its time.
                    old = time.time() - 86400
                    os.utime(data, (old, old))

            def check(before):
                # The close wrote the data file, and the text in it is the note's.
                try:
                    st = os.stat(data)
                    with open(data, "rb") as f:
                        written = f.read()
                except OSError:
                    return "no data file after the close"
                if st.st_mtime < before - 2:
                    return "the data file was not written at the close"
                held = written.split(b"\r\n", 2)[2:]
                if typed == DELETE_KEY:  # the text less one character, somewhere
                    if not held or not (holds_one_more(text_part, held[0], None)):
                        return "the data file after the close does not hold the key's deletion"
                elif typed:  # the text with the one key typed before the idle, somewhere in it
                    if not held or not holds_one_more(held[0], text_part, TYPED_KEY.encode()):
                        return "the data file after the close does not hold the key typed"
                elif held != [text_part]:
                    return "the data file after the close does not hold the note's text"
                return None

            if record is None:
                expect = ["--expect-client", f"{DESIGN_CLIENT[0]}x{DESIGN_CLIENT[1]}"]
            else:
                expect = ["--expect-frame",
                          f"{round(SMALL_GEOMETRY[0] / 15)}x{round(SMALL_GEOMETRY[1] / 15)}"]
            expect += ["--watch-file", data]
            steps = []
            if typed:  # one key, then the idle starts once the autosave has written it
                key = TYPE_DELETE if typed == DELETE_KEY else TYPE_KEY
                steps = ["--before-idle", key, "--await-write", data]
            elif before_idle:
                steps = ["--before-idle", before_idle(d, data)]
            if redraw:  # and the idle starts once the note has drawn what the command changed
                steps.append("--await-redraw")
            return Subject(name, [os.path.join(d, "vokil")], env, expect, prepare, check,
                           before_idle=steps, warmup=warmup)

        client = ["--expect-client", f"{DESIGN_CLIENT[0]}x{DESIGN_CLIENT[1]}"]
        v_empty = vokil_subject("vokil-empty", None)
        v_small = vokil_subject("vokil-small", small_record)
        v_big = vokil_subject("vokil-big", big_record)
        b_empty = Subject("baseline-empty", [baseline], env, client)
        b_small = Subject("baseline-small", [baseline, small_txt], env, client)
        b_big = Subject("baseline-big", [baseline, big_txt], env, client)
        start_subjects = [v_empty, b_empty, v_small, b_small, v_big, b_big]
        v_big_before = None
        if before:
            v_big_before = vokil_subject("vokil-big-before", big_record, program=before)
            start_subjects.insert(start_subjects.index(b_big), v_big_before)

        if args.costs:
            table = run_costs(args, xlaunch, baseline, env, log, client, small_txt,
                              v_empty, v_small, b_empty, b_small, work)
            return table, [f"{x.name}: {e}" for x in (v_empty, v_small, b_empty, b_small)
                           for e in x.errors], {"seconds": time.time() - started,
                                                 "runs": args.rounds, "idle_rounds": 0}

        xpad = shutil.which("xpad")
        x_peer = None
        if xpad:
            xpad_home = os.path.join(work, "xpad-home")

            def xpad_prepare():
                # A known pad, shown, with the small note's text; no first-start help pad.
                shutil.rmtree(xpad_home, ignore_errors=True)
                conf = os.path.join(xpad_home, ".config", "xpad")
                os.makedirs(conf)
                with open(os.path.join(conf, "info-BENCH0"), "w") as f:
                    f.write(XPAD_INFO)
                with open(os.path.join(conf, "content-BENCH0"), "w") as f:
                    f.write(SMALL_TEXT.replace("\r\n", "\n"))

            x_peer = Subject("xpad", [xpad], dict(env, HOME=xpad_home), ["--expect-client", "454x300"],
                             xpad_prepare, finish=None)  # ended by SIGKILL once painted
            start_subjects.append(x_peer)

        measured = []  # the subjects of the sections run
        if "start" in sections:
            print(f"run_bench: start-up and close, {rounds} round(s) after one warm-up",
                  file=sys.stderr)
            # A warm-up round fills the page cache and the font caches; its figures are dropped.
            interleave(start_subjects, 1, xlaunch, log)
            for s in set(start_subjects):
                s.runs.clear()
            interleave(start_subjects, rounds, xlaunch, log)
            measured += start_subjects

        # Idle: the small note with CornerFocus 0 and 1 against the baseline, interleaved.
        i_cf0 = vokil_subject("vokil-idle-cf0", small_record, corner=0)
        i_cf1 = vokil_subject("vokil-idle-cf1", small_record, corner=1)
        # The baseline shows the same text: the cursor's blinking repaints the same line.
        i_base = Subject("baseline-idle", [baseline, small_txt], env, client)
        # What users do before it idles: a key typed (the note saves it 2 s later; the baseline
        # gets the same key), and another program writing a file of its own into the note's
        # folder, which the note's watch of its folder sees.
        i_typed = vokil_subject("vokil-idle-typed", small_record, typed=True)
        i_base_typed = Subject("baseline-idle-typed", [baseline, small_txt], env, client,
                               before_idle=["--before-idle", TYPE_KEY])
        i_folder = vokil_subject(
            "vokil-idle-folder", small_record,
            before_idle=lambda d, data:
                f"printf 'other' > {shlex.quote(os.path.join(d, 'other.txt'))}")
        idle_subjects = [i_cf0, i_base, i_cf1, i_base, i_typed, i_base_typed, i_folder, i_base]
        idle_rounds = 1 if quick else args.idle_rounds
        if "idle" in sections:
            print(f"run_bench: idle, {idle_rounds} round(s) of {idle_seconds:g} s",
                  file=sys.stderr)
            interleave(idle_subjects, idle_rounds, xlaunch, log, idle=idle_seconds,
                       idle_warmup=idle_warmup)
            measured += idle_subjects

        # A large note under the merge's bound after what users do: a character deleted and its
        # autosave (the memory it holds then, against the baseline showing the same text after
        # the same key), and one line of it changed by another program (the CPU the note spends
        # taking it in, over the seconds after the write, against the same seconds untouched).
        merge_text = japanese_text(int(merge_mb * 1000000))
        merge_record = note_record(merge_text)
        merge_txt = os.path.join(work, "merge.txt")
        with open(merge_txt, "w", encoding="utf-8", newline="") as f:
            f.write(merge_text.replace("\r\n", "\n"))
        first_end = merge_text.index("\r\n")
        outside_record = note_record("外から書き換えた一行" + merge_text[first_end:])
        outside_file = os.path.join(work, "outside.dat")
        with open(outside_file, "wb") as f:
            f.write(outside_record)
        m_typed = vokil_subject("vokil-merge-typed", merge_record, typed=DELETE_KEY,
                                warmup=merge_after - merge_idle)
        m_base = Subject("baseline-merge-typed", [baseline, merge_txt], env, client,
                         before_idle=["--before-idle", TYPE_DELETE],
                         warmup=merge_after - merge_idle)
        # Another program's save: a new file renamed over the data file, as editors save.
        def outside_save(d, data):
            return (f"cp {shlex.quote(outside_file)} {shlex.quote(data)}.new"
                    f" && mv {shlex.quote(data)}.new {shlex.quote(data)}")

        m_outside = vokil_subject("vokil-merge-outside", merge_record, kept=outside_record,
                                  before_idle=outside_save, warmup=0)
        # The same save, timed until the note shows the changed line (its first, in view).
        m_shown = vokil_subject("vokil-merge-shown", merge_record, kept=outside_record,
                                before_idle=outside_save, warmup=0, redraw=True)
        m_untouched = vokil_subject("vokil-merge-untouched", merge_record, warmup=0)
        merge_subjects = [m_typed, m_base, m_outside, m_shown, m_untouched]
        m_typed_before = m_shown_before = None
        if before:
            m_typed_before = vokil_subject("vokil-merge-typed-before", merge_record,
                                           typed=DELETE_KEY, warmup=merge_after - merge_idle,
                                           program=before)
            merge_subjects.insert(1, m_typed_before)
            m_shown_before = vokil_subject("vokil-merge-shown-before", merge_record,
                                           kept=outside_record, before_idle=outside_save,
                                           warmup=0, redraw=True, program=before)
            merge_subjects.insert(merge_subjects.index(m_shown) + 1, m_shown_before)
        if "merge" in sections:
            print(f"run_bench: a {merge_mb} MB note after an edit, {idle_rounds + 1} round(s)",
                  file=sys.stderr)
            interleave(merge_subjects, idle_rounds + 1, xlaunch, log, idle=merge_idle)
            measured += merge_subjects

        # The store, on its own: in the work folder (on disk, where a save's fsync waits for
        # the device) and on tmpfs (where it does not, which leaves the store's own cost).
        sizes = "1" if quick else "1,10,100"
        places = [("disk", work)]
        shm = None
        if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
            shm = tempfile.mkdtemp(prefix="vokil-bench-", dir="/dev/shm")
            places.insert(0, ("tmpfs", shm))
        store_rows = {}
        try:
            for place, folder in (places if "store" in sections else []):
                print(f"run_bench: store on {place}, {sizes} MB", file=sys.stderr)
                store_cmd = [store_bench, "--dir", folder, "--sizes", sizes]
                if quick:
                    store_cmd += ["--rounds", "3"]
                store = subprocess.run(store_cmd, capture_output=True, text=True)
                if store.returncode:
                    failures.append(f"store on {place}: " + store.stderr.strip())
                for line in store.stdout.splitlines():
                    if line.startswith("store "):
                        v = parse_keys(line[6:].replace(" ", "\n"))
                        store_rows[(place, int(v["size_mb"]))] = v
        finally:
            if shm:
                shutil.rmtree(shm, ignore_errors=True)

        # The code page 932 converters on their own, in memory, against a copy of the same size.
        cp932_cmd = [cp932_bench, "--sizes", "1" if quick else "10,100"]
        if quick:
            cp932_cmd += ["--rounds", "3"]
        cp932_rows = []
        if "converters" in sections:
            print("run_bench: code page 932 converters", file=sys.stderr)
            cp932 = subprocess.run(cp932_cmd, capture_output=True, text=True)
            if cp932.returncode:
                failures.append("code page 932 converters: " + cp932.stderr.strip())
            cp932_rows = [parse_keys(line[6:].replace(" ", "\n"))
                          for line in cp932.stdout.splitlines() if line.startswith("cp932 ")]

        # Another writer's one-line change into a large note, on the run's display: the whole
        # text through SetText against the edits, interleaved in one process.
        edits_cmd = [edits_bench, "--platform", "xcb", "--rounds", "3" if quick else "9"]
        edits_rows, read_rows = [], []
        if "edits" in sections:
            print("run_bench: a one-line change into a large note", file=sys.stderr)
            edits = subprocess.run(edits_cmd, env=env, capture_output=True, text=True)
            if edits.returncode:
                failures.append("one-line change into a large note: " + edits.stderr.strip())
            edits_rows = [parse_keys(line[11:].replace(" ", "\n"))
                          for line in edits.stdout.splitlines() if line.startswith("text_edits ")]
            read_rows = [parse_keys(line[10:].replace(" ", "\n"))
                         for line in edits.stdout.splitlines() if line.startswith("text_read ")]

        for s in set(measured):
            for e in s.errors:
                failures.append(f"{s.name}: {e}")
            if not s.runs:
                failures.append(f"{s.name}: no run completed")

        # ---- the table, of the sections run
        part = ["start"]  # the section the rows below belong to

        def add(what, ours, base, r, target, ok):
            if part[0] in sections:
                rows.append((what, ours, base, "—" if r is None else f"{r:.2f}", target,
                             judged(ok)))

        big_label = f"{big_mb} MB note"
        for label, subject, base in (("no data file", v_empty, b_empty),
                                     ("small note", v_small, b_empty),
                                     (big_label, v_big, b_big)):
            r = ratio(subject.median("startup_s"), base.median("startup_s"))
            limit = 1.10 if subject is v_big else 1.00
            add(f"start-up, {label}" + (" (baseline shows the same text)" if subject is v_big else ""),
                ms_spread(subject, "startup_s"), ms_spread(base, "startup_s"), r,
                f"≤ {limit:g} × baseline", None if r is None else r <= limit)
            if subject is v_big and v_big_before:
                r = ratio(v_big_before.median("startup_s"), base.median("startup_s"))
                add(f"start-up, {label}, the build compared with",
                    ms_spread(v_big_before, "startup_s"), ms_spread(base, "startup_s"), r,
                    "(for reading)", None)
            if subject is v_small:
                r = ratio(v_small.median("startup_s"), b_small.median("startup_s"))
                add("start-up, small note, against the baseline showing the same text",
                    ms_spread(v_small, "startup_s"), ms_spread(b_small, "startup_s"), r,
                    "(for reading)", None)
                # Every run counts: one resize in any run is a window that was not mapped at
                # its final size.
                counts = [int(x["resizes"]) for x in v_small.runs if "resizes" in x]
                most = max(counts) if counts else None
                add("small note: window size changes after its first map (most in a run)",
                    "—" if most is None else f"{most}", "—", None, "0",
                    None if most is None else most == 0)
        for label, subject, base in (("no data file", v_empty, b_empty),
                                     ("small note (baseline: the same text)", v_small, b_small),
                                     (f"{big_label} (baseline: the same text)", v_big, b_big)):
            r = ratio(subject.median("startup_cpu_s"), base.median("startup_cpu_s"))
            add(f"start-up CPU time, {label}", ms(subject.median("startup_cpu_s")),
                ms(base.median("startup_cpu_s")), r, "(for reading)", None)
        for label, subject, base in (("no data file", v_empty, b_empty),
                                     ("small note (baseline: the same text)", v_small, b_small),
                                     (f"{big_label} (baseline: the same text)", v_big, b_big)):
            r = ratio(subject.median("close_s"), base.median("close_s"))
            judge = subject is v_big  # a large note's save must not make the close drag
            add(f"close to exit, {label}, data file written", ms_spread(subject, "close_s"),
                ms_spread(base, "close_s"), r, "≤ 2 × baseline" if judge else "(for reading)",
                None if r is None or not judge else r <= 2)
            if subject is v_big and v_big_before:
                r = ratio(v_big_before.median("close_s"), base.median("close_s"))
                add(f"close to exit, {label}, the build compared with", ms_spread(
                    v_big_before, "close_s"), ms_spread(base, "close_s"), r, "(for reading)", None)
        for label, subject, base in (("no data file", v_empty, b_empty),
                                     ("small note", v_small, b_empty),
                                     (big_label, v_big, b_big)):
            r = ratio(subject.median("maxrss_kb"), base.median("maxrss_kb"))
            add(f"peak RSS, {label}", mib(subject.median("maxrss_kb")),
                mib(base.median("maxrss_kb")), r, "≤ 1.10 × baseline",
                None if r is None else r <= 1.10)
            if subject is v_big and v_big_before:
                r = ratio(v_big_before.median("maxrss_kb"), base.median("maxrss_kb"))
                add(f"peak RSS, {label}, the build compared with",
                    mib(v_big_before.median("maxrss_kb")), mib(base.median("maxrss_kb")), r,
                    "(for reading)", None)
            r = ratio(subject.median("hwm_at_paint_kb"), base.median("hwm_at_paint_kb"))
            add(f"peak RSS until painted, {label}", mib(subject.median("hwm_at_paint_kb")),
                mib(base.median("hwm_at_paint_kb")), r, "(for reading)", None)
            if subject is v_small:
                r = ratio(v_small.median("maxrss_kb"), b_small.median("maxrss_kb"))
                add("peak RSS, small note, against the baseline showing the same text",
                    mib(v_small.median("maxrss_kb")), mib(b_small.median("maxrss_kb")), r,
                    "(for reading)", None)

        def per_second(s, key):
            vals = [r[key] / r["idle_wall_s"] for r in s.runs if key in r]
            return statistics.median(vals) if vals else None

        def cpu_share(s):
            return per_second(s, "idle_cpu_s")

        part[0] = "idle"
        base_wake = per_second(i_base, "idle_voluntary")
        base_cpu = cpu_share(i_base)
        cf0_wake = per_second(i_cf0, "idle_voluntary")
        cf1_wake = per_second(i_cf1, "idle_voluntary")
        cf0_cpu, cf1_cpu = cpu_share(i_cf0), cpu_share(i_cf1)
        # No wake-ups of our own: within the baseline's count plus one wake-up in 10 s.
        ok0 = None if cf0_wake is None or base_wake is None else cf0_wake <= base_wake * 1.05 + 0.1
        add(f"idle, CornerFocus 0: wake-ups/s over {idle_seconds:g} s",
            "—" if cf0_wake is None else f"{cf0_wake:.2f}/s",
            "—" if base_wake is None else f"{base_wake:.2f}/s", ratio(cf0_wake, base_wake),
            "none of our own (≤ 1.05 × baseline + 0.1/s)", ok0)
        add("idle, CornerFocus 0: CPU", pct(cf0_cpu), pct(base_cpu), ratio(cf0_cpu, base_cpu),
            "(for reading)", None)
        ok1 = None if cf1_wake is None or base_wake is None else cf1_wake <= base_wake + 2
        add("idle, CornerFocus 1: wake-ups/s", "—" if cf1_wake is None else f"{cf1_wake:.2f}/s",
            "—" if base_wake is None else f"{base_wake:.2f}/s", ratio(cf1_wake, base_wake),
            "≤ baseline + 2/s", ok1)
        add("idle, CornerFocus 1: CPU of one core", pct(cf1_cpu), pct(base_cpu),
            ratio(cf1_cpu, base_cpu), "(for reading)", None)
        part[0] = "merge"
        rss_typed, rss_base = m_typed.median("rss_before_close_kb"), m_base.median(
            "rss_before_close_kb")
        ok_rss = None if rss_typed is None or rss_base is None else rss_typed <= rss_base * 1.10
        add(f"memory of a {merge_mb} MB note {merge_after:g} s after a character deleted and its "
            "autosave (baseline: the same text and key)", mib(rss_typed), mib(rss_base),
            ratio(rss_typed, rss_base), "≤ 1.10 × baseline", ok_rss)
        add(f"peak RSS of a {merge_mb} MB note until then (baseline: the same text and key)",
            mib(m_typed.median("hwm_before_close_kb")), mib(m_base.median("hwm_before_close_kb")),
            ratio(m_typed.median("hwm_before_close_kb"), m_base.median("hwm_before_close_kb")),
            "(for reading)", None)
        if m_typed_before:
            for key, what in (("rss_before_close_kb", "memory"), ("hwm_before_close_kb",
                                                                  "peak RSS")):
                ours = m_typed_before.median(key)
                add(f"{what} of a {merge_mb} MB note, as above, the build compared with",
                    mib(ours), mib(m_base.median(key)), ratio(ours, m_base.median(key)),
                    "(for reading)", None)
        cpu_outside, cpu_untouched = m_outside.median("idle_cpu_s"), m_untouched.median(
            "idle_cpu_s")
        add(f"CPU taking in one line changed by another program in a {merge_mb} MB note, "
            f"the {merge_idle:g} s after the write (against the same seconds untouched)",
            ms(cpu_outside), ms(cpu_untouched), ratio(cpu_outside, cpu_untouched),
            "(for reading)", None)
        shown = m_shown.median("redrawn_s")
        taken = None if shown is None else shown - FILE_QUIET_S
        add(f"one line changed by another program in a {merge_mb} MB note: shown, after the "
            f"note's quiet wait ({FILE_QUIET_S * 1000:.0f} ms after the write; the median of "
            f"the time to the redraw, less that wait)", ms(taken), "—", None, "≤ 100 ms",
            None if taken is None else taken <= 0.1)
        if m_shown_before:
            shown = m_shown_before.median("redrawn_s")
            add(f"one line changed by another program in a {merge_mb} MB note: shown, as "
                "above, the build compared with",
                ms(None if shown is None else shown - FILE_QUIET_S), "—", None, "(for reading)",
                None)
        part[0] = "idle"
        typed_wake = per_second(i_typed, "idle_voluntary")
        base_typed_wake = per_second(i_base_typed, "idle_voluntary")
        ok_typed = (None if typed_wake is None or base_typed_wake is None
                    else typed_wake <= base_typed_wake * 1.05 + 0.1)
        add("idle after a key typed and its autosave: wake-ups/s (baseline: the same key)",
            "—" if typed_wake is None else f"{typed_wake:.2f}/s",
            "—" if base_typed_wake is None else f"{base_typed_wake:.2f}/s",
            ratio(typed_wake, base_typed_wake), "none of our own (≤ 1.05 × baseline + 0.1/s)",
            ok_typed)
        typed_cpu, base_typed_cpu = cpu_share(i_typed), cpu_share(i_base_typed)
        add("idle after a key typed and its autosave: CPU", pct(typed_cpu), pct(base_typed_cpu),
            ratio(typed_cpu, base_typed_cpu), "(for reading)", None)
        folder_wake = per_second(i_folder, "idle_voluntary")
        ok_folder = (None if folder_wake is None or base_wake is None
                     else folder_wake <= base_wake * 1.05 + 0.1)
        add("idle after another program wrote a file into the note's folder: wake-ups/s",
            "—" if folder_wake is None else f"{folder_wake:.2f}/s",
            "—" if base_wake is None else f"{base_wake:.2f}/s", ratio(folder_wake, base_wake),
            "none of our own (≤ 1.05 × baseline + 0.1/s)", ok_folder)
        folder_cpu = cpu_share(i_folder)
        add("idle after another program wrote a file into the note's folder: CPU",
            pct(folder_cpu), pct(base_cpu), ratio(folder_cpu, base_cpu), "(for reading)", None)
        idle_runs = i_cf0.runs + i_cf1.runs + i_folder.runs
        written = sum(1 for r in idle_runs if r.get("file_written_before_close") == 1)
        add("idle: data file rewritten with nothing changed (before the close)",
            f"in {written} of {len(idle_runs)} runs", "—", None, "(for reading)", None)

        part[0] = "other"  # the rows below come only from the sections that ran
        sections.add("other")
        for place, mb in sorted(store_rows, key=lambda k: (k[1], k[0] != "tmpfs")):
            v = store_rows[(place, mb)]
            size = v["bytes"] / 1e6
            for op in ("read", "write"):
                if op == "read" and place == "disk":
                    continue  # from the page cache either way: the same as on tmpfs
                speed = size / v[f"{op}_s"]
                floor = size / v[f"raw_{op}_s"]
                to_floor = v[f"{op}_s"] / v[f"raw_{op}_s"]
                where = f"on {place}" + (", with fsync" if op == "write" and place == "disk" else "")
                if place == "disk":  # the device's own speed bounds it: judged against the floor
                    target, ok = "≤ 1.5 × the floor", to_floor <= 1.5
                elif mb >= 10:
                    target, ok = "≥ 1000 MB/s", speed >= 1000
                else:
                    target, ok = "(for reading)", None
                add(f"store {op}, {mb} MB note, {where}", f"{speed:.0f} MB/s",
                    f"{floor:.0f} MB/s (bytes only)", to_floor, target, ok)
        for place, mb in sorted(store_rows, key=lambda k: (k[1], k[0] != "tmpfs")):
            v = store_rows[(place, mb)]
            if "version_s" in v:  # the history's version beside a save of the same text
                r = v["version_s"] / v["write_s"]
                add(f"history: a version of a {mb} MB note on {place} (baseline: its save)",
                    f"{v['version_s'] * 1000:.1f} ms", f"{v['write_s'] * 1000:.1f} ms", r,
                    "≤ 1.0 × baseline (+ 10 % for noise)", r <= 1.1)
        for mb in sorted({mb for place, mb in store_rows if place == "tmpfs"}):
            v = store_rows[("tmpfs", mb)]
            if "touch_s" in v:
                add(f"new memory: first write of {mb} MB (a new mapping), what the store reads "
                    "and writes into", f"{v['bytes'] / 1e6 / v['touch_s']:.0f} MB/s", "—", None,
                    "(for reading)", None)
        for v in cp932_rows:
            memory = "memory already in use" if v["memory"] == "warm" else "new memory"
            text = "kanji" if v["text"] == "kanji" else "mixed with ASCII"
            for op, floor, floor_name in (("decode", "widen", "widening copy"),
                                          ("encode", "memcpy", "copy")):
                ours, base = v[f"{op}_mb_s"], v[f"{floor}_mb_s"]
                add(f"code page 932 {op}, {int(v['size_mb'])} MB {text}, into {memory}",
                    f"{ours:.0f} MB/s", f"{base:.0f} MB/s ({floor_name})", base / ours,
                    "(for reading)", None)
        for v in edits_rows:
            r = v["edits_ms"] / v["set_text_ms"]
            add(f"a one-line change into a note of {int(v['units']) / 1e6:g} M units, "
                "as edits (baseline: the whole text put in)", f"{v['edits_ms']:.1f} ms",
                f"{v['set_text_ms']:.1f} ms", r, "≤ 0.25 × baseline", r <= 0.25)
        for v in read_rows:
            add(f"the text of a note of {int(v['units']) / 1e6:g} M units out of the toolkit's "
                "document in pieces of 256 Ki units, a piece's copy at a time (baseline: whole, "
                "one copy of the text, as a save reads it)", f"{v['pieces_ms']:.1f} ms",
                f"{v['whole_ms']:.1f} ms", v["pieces_ms"] / v["whole_ms"], "(for reading)", None)
            add(f"the note's read of a text of {int(v['units']) / 1e6:g} M units out of its text "
                "area, its breaks made CR LF, in pieces (baseline: the toolkit's whole copy alone)",
                f"{v['note_ms']:.1f} ms", f"{v['whole_ms']:.1f} ms",
                v["note_ms"] / v["whole_ms"], "(for reading)", None)
        for place in ("tmpfs", "disk"):
            if (place, 1) in store_rows and (place, 100) in store_rows:
                for op in ("read", "write"):
                    if op == "read" and place == "disk":
                        continue
                    r = store_rows[(place, 100)][f"{op}_s"] / store_rows[(place, 1)][f"{op}_s"]
                    add(f"store {op}, 100 MB time / 1 MB time, on {place}", f"{r:.0f} ×", "—",
                        None, "≤ 120 ×", r <= 120)

        part[0] = "start"
        if x_peer is not None:
            r = ratio(x_peer.median("startup_s"), b_empty.median("startup_s"))
            add("peer: xpad start-up (one pad, small note)", ms_spread(x_peer, "startup_s"),
                ms_spread(b_empty, "startup_s"), r, "(peer)", None)
            r = ratio(x_peer.median("maxrss_kb"), b_empty.median("maxrss_kb"))
            add("peer: xpad peak RSS", mib(x_peer.median("maxrss_kb")),
                mib(b_empty.median("maxrss_kb")), r, "(peer)", None)
        elif "start" in sections:
            rows.append(("peer: xpad", "not installed", "—", "—", "(peer)", "—"))

        notes = {
            "runs": rounds,
            "idle_rounds": idle_rounds,
            "resizes_small": v_small.median("resizes"),
            "seconds": time.time() - started,
        }
    finally:
        display.close()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"run_bench: kept {work}", file=sys.stderr)

    table = format_table(rows)
    return table, failures, notes

def run_costs(args, xlaunch, baseline, env, log, client, small_txt, v_empty, v_small, b_empty,
              b_small, work):
    """What start-up time goes to: the baseline with one thing changed at a time, interleaved
    with the note, and (where valgrind is installed) instructions counted up to the first
    flush of the window's backing store."""
    rounds = 1 if args.quick else args.rounds
    variants = [
        (b_empty, "baseline, empty"),
        (Subject("b-net", [baseline], env, client + ["--setenv", "LD_PRELOAD=libQt6Network.so.6"]),
         "baseline, empty, with QtNetwork linked in (LD_PRELOAD)"),
        (Subject("b-default-font", [baseline, "--families", ""], env, client),
         "baseline, empty, the default font instead of the note's font list"),
        (b_small, "baseline, small Japanese text"),
        (Subject("b-small-noto", [baseline, "--families", "Noto Sans CJK JP", small_txt], env,
                 client), "baseline, small Japanese text, font list = Noto Sans CJK JP only"),
        (Subject("b-small-default", [baseline, "--families", "", small_txt], env, client),
         "baseline, small Japanese text, the default font"),
        (v_empty, "vokil, no data file"),
        (v_small, "vokil, small note"),
    ]
    subjects = [v for v, _ in variants]
    print(f"run_bench: start-up costs, {rounds} round(s) after one warm-up", file=sys.stderr)
    interleave(subjects, 1, xlaunch, log)
    for x in subjects:
        x.runs.clear()
    interleave(subjects, rounds, xlaunch, log)
    base = b_empty.median("startup_s")
    lines = ["| variant | start-up | against the empty baseline | CPU until painted | peak RSS |",
             "|---|---|---|---|---|"]
    for x, label in variants:
        r = ratio(x.median("startup_s"), base)
        lines.append(f"| {label} | {ms_spread(x, 'startup_s')} | "
                     f"{'—' if r is None else f'{r:.2f}'} | {ms(x.median('startup_cpu_s'))} | "
                     f"{mib(x.median('maxrss_kb'))} |")
    table = "\n".join(lines)

    if shutil.which("valgrind") and shutil.which("callgrind_annotate"):
        print("run_bench: instruction counts under callgrind", file=sys.stderr)
        table += "\n\n" + callgrind_table(xlaunch, env, log, v_empty, v_small, b_empty, b_small,
                                           variants[4][0], work)
    return table


# Functions whose inclusive instruction counts tell where start-up goes.
CALLGRIND_FUNCTIONS = [
    ("dynamic linking at load (ld.so)", "_dl_start"),
    ("QApplication constructor (platform plugin, X connection)",
     "QApplication::QApplication(int&, char**, int)"),
    ("fontconfig: the font database (FcInit, font list)",
     "QFontconfigDatabase::populateFontDatabase()"),
    ("font matching and loading (findFont, holds the two rows below it)",
     "QFontDatabasePrivate::findFont(QFontDef const&, int, bool)"),
    ("fallback fonts for a script (fontconfig sort)",
     "QFontconfigDatabase::fallbacksForFamily(QString const&, QFont::Style, QFont::StyleHint, QChar::Script) const"),
    ("text shaping (HarfBuzz)", "QTextEngine::shapeText(int) const"),
    ("glyph rasterising (FreeType)",
     "QFontEngineFT::loadGlyph(QFontEngineFT::QGlyphSet*, unsigned int, QFixedPoint const&, QFontEngine::GlyphFormat, bool, bool) const"),
    ("setPlainText", "QPlainTextEdit::setPlainText(QString const&)"),
    ("setFont", "QWidget::setFont(QFont const&)"),
    ("painting and flushing", "QWidgetRepaintManager::paintAndFlush()"),
    ("reading the data file (vokil::ReadNoteFile)", "vokil::ReadNoteFile(QString const&)"),
    ("asking the window manager for the frame's margins (vokil::AskFrameMargins)",
     "vokil::AskFrameMargins(unsigned int, int)"),
    ("claiming the data file (vokil::NoteClaim::Claim)",
     "vokil::NoteClaim::Claim(QString const&, std::function<void ()>)"),
]


def callgrind_table(xlaunch, env, log, v_empty, v_small, b_empty, b_small, b_small_noto, work):
    columns = [(b_empty, "baseline, empty"), (v_empty, "vokil, no data file"),
               (b_small, "baseline, small text"), (v_small, "vokil, small note"),
               (b_small_noto, "baseline, small text, Noto Sans CJK JP only")]
    counts = []
    for subject, _ in columns:
        out = os.path.join(work, f"callgrind.{subject.name}")
        vg = Subject(subject.name + "-callgrind",
                     ["valgrind", "--tool=callgrind", "--dump-after=QBackingStore::flush*",
                      f"--callgrind-out-file={out}"] + subject.argv, env, subject.expect,
                     subject.prepare, None)
        if vg.run(xlaunch, log) is None:
            counts.append(None)
            continue
        first = out + ".1"  # from exec to the first flush of the window
        total = None
        with open(first) as f:
            for line in f:
                if line.startswith("summary:"):
                    total = int(line.split()[1])
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                    first], capture_output=True, text=True).stdout
        found = {}
        for line in annotated.splitlines():
            m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(?:\*\s+)?\S*?:(.*?) \[", line)
            if m:
                name = m.group(2)
                found[name] = max(found.get(name, 0), int(m.group(1).replace(",", "")))
        counts.append((total, found))
    head = "| instructions, exec to first flush (millions) | " + " | ".join(
        label for _, label in columns) + " |"
    lines = [head, "|---|" + "---|" * len(columns)]

    def cell(c, key=None):
        if c is None:
            return "—"
        value = c[0] if key is None else c[1].get(key)
        return "—" if not value else f"{value / 1e6:.1f}"

    lines.append("| **all** | " + " | ".join(f"**{cell(c)}**" for c in counts) + " |")
    for label, key in CALLGRIND_FUNCTIONS:
        lines.append(f"| {label} | " + " | ".join(cell(c, key) for c in counts) + " |")
    return "\n".join(lines)



def pct(share):
    return "—" if share is None else f"{share * 100:.3f} %"


def format_table(rows):
    head = ("measurement", "vokil", "baseline", "vokil / baseline", "target", "")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        lines.append("| " + " | ".join(str(c) for c in r) + " |")
    return "\n".join(lines)


# ---------------------------------------------------------------- the document

def markers(section):
    return (f"<!-- bench:{section}:begin (bench/run.sh --write regenerates this part) -->",
            f"<!-- bench:{section}:end -->")


def machine():
    model = "unknown"
    mem = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal"):
                    mem = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
                    break
    except OSError:
        pass
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"],
                        capture_output=True, text=True).stdout.strip() or "unknown"
    return (f"{os.cpu_count()} CPUs ({model}), {mem} memory, Linux {platform.release()}, "
            f"Qt {qt}")


def write_doc(path, table, notes, section):
    begin, end = markers(section)
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    if section == "results":
        about = (f"{notes['runs']} interleaved runs per start-up figure (medians, the middle "
                 f"half of the runs in brackets), {notes['idle_rounds']} idle round(s)")
    else:
        about = f"{notes['runs']} interleaved runs per start-up figure (medians)"
    block = "\n".join([
        begin,
        f"Run of {stamp} on {machine()}; {about}; the whole run took "
        f"{notes['seconds'] / 60:.1f} minutes.",
        "",
        table,
        end,
    ])
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if begin in text and end in text:
            text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
        else:
            text = text.rstrip("\n") + f"\n\n## {section.capitalize()}\n\n" + block + "\n"
    else:
        text = f"# Benchmarks\n\n## {section.capitalize()}\n\n" + block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--quick", action="store_true", help="each measurement once, to prove it runs")
    p.add_argument("--rounds", type=int, default=11, help="interleaved start-up rounds")
    p.add_argument("--idle", type=float, default=30.0, help="seconds of each idle measurement")
    p.add_argument("--idle-rounds", type=int, default=2)
    p.add_argument("--write", metavar="DOC", help="regenerate the results part of DOC")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--only", metavar="SECTIONS",
                   help="only these, comma-separated: " + ",".join(SECTIONS))
    p.add_argument("--compare", metavar="BUILD_DIR",
                   help="also measure that build's note (another commit's) in the 10 MB note's "
                        "and the merge's rows, in the same rounds")
    p.add_argument("--costs", action="store_true",
                   help="instead of the benchmarks, measure what start-up time goes to")
    args = p.parse_args()
    if args.write and (args.only or args.compare):
        fail("--write regenerates the whole table: not with --only or --compare")
    for tool in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (scripts/setup.sh --test installs it)")
    table, failures, notes = run_all(args)
    print(table)
    if notes.get("resizes_small"):
        print(f"\nNote: the small note's window changed size {notes['resizes_small']:.0f} time(s) "
              "after it was first mapped.")
    for f in failures:
        print(f"FAILED {f}", file=sys.stderr)
    if args.write and not failures:
        write_doc(args.write, table, notes, "costs" if args.costs else "results")
        print(f"run_bench: wrote {args.write}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

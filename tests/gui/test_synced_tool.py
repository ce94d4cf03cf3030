"""One note on two machines kept in sync by a real sync tool: two program folders, each the
folder of one of two Syncthing instances that keep them in sync over the loopback, and the real
program in each. Both notes are typed into at once, on different lines and on the same line, then
one deletes the line the other typed last. At the end both data files say the same, every word
typed is there, the deleted line stays deleted, also across a restart of both notes, and no note
merges a conflict copy twice.

Each note is a machine of its own: its own HOME and state folder, where it remembers the conflict
copies it merged. The two Syncthing instances run in a network namespace of their own whose only
interface is the loopback (where the system lets the test make one), and their configuration
names 127.0.0.1 alone, with global and local discovery, relays, NAT traversal, usage and crash
reports and upgrades off: no traffic leaves the loopback."""

import copy
import os
import shlex
import shutil
import socket
import subprocess
import unittest
from xml.etree import ElementTree

from harness import (HISTORY_FOLDER, DataFile, GuiTestCase, Gone, Timeout, data_file_bytes,
                     file_text_when_readable, history_files, holds_throughout, kept_copies, kill,
                     wait_until)

SYNCTHING = shutil.which("syncthing")
START = "line one\nline two\nline three"
# The first sync of a folder takes its time (the connection and both first scans: up to 25 s
# seen); a later change crosses in a few seconds, a clash and its merges in a few more. All the
# waits together stay within the test's timeout in CTest.
FIRST_SYNC = 60
CHANGE = 45
# How long a restarted note is watched for a conflict copy merged again: its start, the merge
# and the save two seconds after it take less than this.
RESTART_QUIET = 8
FOLDER_ID = "vokil-note"
# The names of Syncthing's own files in a folder it syncs (its temporary files).
SYNCTHING_FILES = (".syncthing.", "~syncthing~")

# The options that keep an instance on the loopback and to itself.
OPTIONS = {
    "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false",
    "announceLANAddresses": "false", "relaysEnabled": "false", "natEnabled": "false",
    "stunKeepaliveStartS": "0", "startBrowser": "false", "urAccepted": "-1",
    "crashReportingEnabled": "false", "autoUpgradeIntervalH": "0", "reconnectionIntervalS": "2",
}


def free_port():
    """A TCP port on 127.0.0.1 that is free now (in a namespace of their own any port is)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def loopback_namespace():
    """The command prefix that runs a program in new network and process namespaces, the network
    with the loopback alone and the processes ended with the prefix's own process; None where the
    system refuses them."""
    prefix = ["unshare"] + ([] if os.geteuid() == 0 else ["--user", "--map-root-user"])
    prefix += ["--net", "--pid", "--fork", "--kill-child", "--"]
    try:
        probe = subprocess.run(prefix + ["ip", "link", "set", "lo", "up"], timeout=20,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return prefix if probe.returncode == 0 else None


class SyncthingPair:
    """Two Syncthing instances, one for each folder, each listening on its own loopback port and
    dialling the other's. Both run under one shell, which ends as soon as either instance does."""

    def __init__(self, desktop, folders):
        self.desktop = desktop
        self.homes = [os.path.join(desktop.root, f"syncthing-{side}") for side in "ab"]
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": desktop.root,
                    "STNODEFAULTFOLDER": "1", "STNOUPGRADE": "1"}
        ids = [self._generate(home) for home in self.homes]
        ports = [free_port() for _ in range(2)]
        for side, (home, folder) in enumerate(zip(self.homes, folders)):
            os.makedirs(os.path.join(folder, ".stfolder"), exist_ok=True)
            self._configure(os.path.join(home, "config.xml"), folder, ids, ports, side)
        serve = " & ".join(shlex.join(
            [SYNCTHING, "serve", f"--home={home}", f"--logfile={home}/log", "--no-browser",
             "--no-restart", "--no-upgrade"]) for home in self.homes)
        namespace = loopback_namespace()
        script = ("ip link set lo up || exit 1; " if namespace else "") + serve + " & wait -n"
        self.process = desktop._spawn((namespace or []) + ["bash", "-c", script], "syncthing",
                                      env=self.env)

    def _generate(self, home):
        """Makes an instance's key and configuration; returns its device id."""
        result = subprocess.run(
            [SYNCTHING, "generate", f"--home={home}", "--no-default-folder",
             "--skip-port-probing"], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, check=True)
        for line in result.stdout.decode(errors="replace").splitlines():
            if "Device ID:" in line:
                return line.split("Device ID:", 1)[1].strip()
        raise RuntimeError(f"syncthing generate printed no device id: {result.stdout!r}")

    @staticmethod
    def _configure(path, folder, ids, ports, side):
        """Adds the folder, shared with the other instance, to the configuration that generate
        wrote, from its defaults as the instance's own interface adds one (a folder element
        written without them gets maxConflicts 0: the losing side of a clash is dropped, not
        kept as a conflict copy); the other instance on its loopback port; this one listening
        on its own, and nothing else."""
        tree = ElementTree.parse(path)
        config = tree.getroot()
        other = 1 - side
        shared = copy.deepcopy(config.find("defaults/folder"))
        shared.attrib.update({"id": FOLDER_ID, "label": "vokil", "path": folder,
                              "rescanIntervalS": "10", "fsWatcherDelayS": "1"})
        for device in shared.findall("device"):
            shared.remove(device)
        for device_id in ids:
            ElementTree.SubElement(shared, "device", {"id": device_id, "introducedBy": ""})
        config.insert(0, shared)
        peer = copy.deepcopy(config.find("defaults/device"))
        peer.attrib.update({"id": ids[other], "name": f"machine-{'ab'[other]}"})
        peer.find("address").text = f"tcp://127.0.0.1:{ports[other]}"
        config.insert(1, peer)
        config.find(f"device[@id='{ids[side]}']").set("name", f"machine-{'ab'[side]}")
        config.find("gui").set("enabled", "false")
        options = config.find("options")
        options.find("listenAddress").text = f"tcp://127.0.0.1:{ports[side]}"
        for name, value in OPTIONS.items():
            options.find(name).text = value
        tree.write(path, encoding="utf-8", xml_declaration=False)

    def alive(self):
        if self.process.poll() is not None:
            raise Gone(f"Syncthing ended ({self.process.returncode}): {self.logs()}")
        return True

    def logs(self):
        """The end of the shell's output (a start that failed) and of each instance's log."""
        texts = ["shell: " + self.desktop.log("syncthing")[-500:]]
        for side, home in enumerate(self.homes):
            try:
                with open(os.path.join(home, "log"), "rb") as f:
                    texts.append(f"machine {'ab'[side]}: " +
                                 f.read().decode(errors="replace")[-2000:])
            except OSError as error:
                texts.append(f"machine {'ab'[side]}: {error}")
        return "\n".join(texts)

    def stop(self):
        kill(self.process)


def to_end_of(text, line):
    """The keys that put the caret at the end of that line of the note's text."""
    return ["ctrl+Home"] + ["Down"] * text.split("\n").index(line) + ["End"]


def conflict_copies(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("vokil.sync-conflict-"))


@unittest.skipIf(SYNCTHING is None, "syncthing is not installed (scripts/setup.sh --test)")
class SyncedToolTest(GuiTestCase):
    def setUp(self):
        super().setUp()
        self.notes = []
        self.envs = []
        self.stderr_paths = []  # each machine's, one for each run

    def machine(self, side):
        """A note in a program folder of its own, with a HOME and a state folder of its own."""
        note = self.make_note()
        home = os.path.join(self.folder, f"home-{side}")
        state = os.path.join(home, ".local", "state")
        os.makedirs(state)
        self.notes.append(note)
        self.envs.append({"HOME": home, "XDG_STATE_HOME": state})
        self.stderr_paths.append([])
        return note

    def memory(self, side):
        """The lines of the note's memory of merged conflict copies."""
        path = os.path.join(self.envs[side]["XDG_STATE_HOME"], "vokil", "merged-copies")
        try:
            with open(path, encoding="utf-8") as f:
                return [line for line in f.read().splitlines() if line]
        except FileNotFoundError:
            return []

    def situation(self):
        """What both machines hold, for a failure's message."""
        parts = []
        for side, note in enumerate(self.notes):
            parts.append(f"--- machine {'ab'[side]}: {note.folder}")
            for name in ["vokil.dat"] + conflict_copies(note.folder):
                try:
                    with open(os.path.join(note.folder, name), "rb") as f:
                        parts.append(f"{name}: {f.read()!r}")
                except OSError as error:
                    parts.append(f"{name}: {error}")
            others = sorted(n for n in os.listdir(note.folder)
                            if n not in ("vokil", "vokil.dat", ".stfolder", HISTORY_FOLDER)
                            and not n.startswith("vokil.sync-conflict-"))
            parts.append(f"other files: {others}")
            try:
                parts.append(f"history: {history_files(note, SYNCTHING_FILES)}")
            except (OSError, AssertionError) as error:
                parts.append(f"history: {error}")
            parts.append(f"merged-copies: {self.memory(side)}")
            for run, path in enumerate(self.stderr_paths[side], 1):
                with open(path, "rb") as f:
                    parts.append(f"stderr of run {run}: {f.read().decode(errors='replace')!r}")
        if getattr(self, "sync", None) is not None:
            parts.append("--- Syncthing's logs\n" + self.sync.logs())
        return "\n".join(parts)

    def wait_for(self, what, predicate, timeout):
        def checked():
            self.sync.alive()
            for side, note in enumerate(self.notes):
                if note.process is not None and note.process.poll() is not None:
                    raise Gone(f"machine {'ab'[side]}'s note exited ({note.process.returncode})")
            return predicate()
        try:
            return wait_until(checked, timeout=timeout, what=what)
        except (Timeout, Gone) as error:
            raise AssertionError(f"{error}\n{self.situation()}") from None

    def texts(self):
        return [file_text_when_readable(note) for note in self.notes]

    def wait_for_agreement(self, present, absent=(), timeout=CHANGE):
        """Waits until both data files hold the same text, with every line of present in it and
        no line of absent; returns that text."""
        def agreed():
            texts = self.texts()
            if texts[0] is None or texts[0] != texts[1]:
                return None
            lines = texts[0].split("\n")
            if all(line in lines for line in present) and not any(l in lines for l in absent):
                return texts[0]
            return None
        return self.wait_for(f"both files to hold {present} and none of {absent}", agreed, timeout)

    def type_into(self, side, keys, text):
        note = self.notes[side]
        self.desktop.activate(note.window)
        note.key(*keys)
        note.type(text)

    def start_notes(self):
        for note, env, paths in zip(self.notes, self.envs, self.stderr_paths):
            note.start(env=env)
            paths.append(note.stderr_path)
        for note in self.notes:
            note.wait_window()

    def share_and_start(self):
        """Two machines, the first with the note; the second gets it from the first, as a folder
        shared anew does, and then both notes start."""
        a, b = self.machine("a"), self.machine("b")
        a.write_data(data_file_bytes(text=START))
        self.sync = SyncthingPair(self.desktop, [a.folder, b.folder])
        self.addCleanup(self.sync.stop)
        self.wait_for("the first sync to bring vokil.dat to the second folder",
                      lambda: os.path.exists(b.data_path) and b.read_raw() == a.read_raw(),
                      FIRST_SYNC)
        self.start_notes()

    def delete_line(self, side, text, line):
        """Deletes that line of the note's text and its line break, as a user does."""
        keys = to_end_of(text, line) + ["shift+Home", "BackSpace"]
        keys.append("BackSpace" if text.split("\n").index(line) else "Delete")
        self.type_into(side, keys, "")

    def restart_both(self):
        """Closes both notes and starts them again; returns what each remembered merging."""
        for note in self.notes:
            note.close_and_wait()
        memories = [self.memory(side) for side in range(2)]
        self.start_notes()
        return memories

    def test_two_machines_type_at_once_and_one_deletes_the_others_line(self):
        self.share_and_start()

        # Different lines: one adds to the first line, the other adds a line at the end.
        self.type_into(0, ["ctrl+Home", "End"], " alpha")
        self.type_into(1, ["ctrl+End"], "\nline four beta")
        typed = ["line one alpha", "line two", "line three", "line four beta"]
        text = self.wait_for_agreement(typed)

        # The same line: both versions stay.
        self.type_into(0, to_end_of(text, "line two"), " gamma")
        self.type_into(1, to_end_of(text, "line two"), " delta")
        typed = ["line one alpha", "line two gamma", "line two delta", "line three",
                 "line four beta"]
        text = self.wait_for_agreement(typed)

        # One machine deletes the line the other typed: it stays deleted on both.
        self.delete_line(0, text, "line four beta")
        typed.remove("line four beta")
        text = self.wait_for_agreement(typed, absent=["line four beta"])
        for line in typed:
            self.assertEqual(text.split("\n").count(line), 1, f"{line!r}\n{self.situation()}")

        # Started again, neither note merges a conflict copy a second time: the deleted line,
        # which a conflict copy holds, stays deleted.
        memories = self.restart_both()
        self.assertTrue(holds_throughout(lambda: self.texts() == [text, text], RESTART_QUIET),
                        f"a restarted note changed the text\n{self.situation()}")
        for note in self.notes:
            note.close_and_wait()
        self.assertEqual(self.texts(), [text, text], self.situation())
        self.assertEqual([self.memory(side) for side in range(2)], memories, self.situation())
        for side in range(2):
            names = [line.split(" ", 2)[2].split("\t", 1)[0] for line in memories[side]]
            self.assertEqual(len(names), len(set(names)),
                             f"machine {'ab'[side]} merged a copy twice\n{self.situation()}")
        # Each note moved the conflict copies it merged into the history, out of the folder the
        # sync tool shares; the history, which the tool shares too, holds files of the two
        # machines alone.
        machines = {note.machine() for note in self.notes}
        self.assertEqual(len(machines), 2, self.situation())
        for side, note in enumerate(self.notes):
            merged = [line.split(" ", 2)[2].split("\t", 1)[0] for line in memories[side]]
            self.assertEqual(set(merged) & set(conflict_copies(note.folder)), set(),
                             f"merged copies left beside the note\n{self.situation()}")
            strangers = [f for f in history_files(note, SYNCTHING_FILES)
                         if f.machine not in machines]
            self.assertEqual(strangers, [], self.situation())
        holding = [raw for note in self.notes
                   for raw in kept_copies(note, "merged", SYNCTHING_FILES)
                   if "line four beta" in DataFile(raw).text.split("\n")]
        self.assertTrue(holding, "no merged conflict copy holds the deleted line, so the restart "
                        f"showed nothing: the two saves did not clash\n{self.situation()}")


if __name__ == "__main__":
    unittest.main()

"""One note on two machines: two program folders kept in sync by a small script, as a cloud drive
or a sync tool keeps them, and both notes typed into at once. At the end both files hold every
typed word: the same text on both sides when the two typed on different lines, and both versions
when they typed on the same line."""

import os
import threading
import time
import unittest

from harness import (DataFile, GuiTestCase, assert_only_the_notes_files, data_file_bytes,
                     file_text_when_readable, kept_copies, wait_until)

START = "line one\nline two\nline three"
# A sync tool takes its time: a changed file is copied this long after it was seen.
SYNC_DELAY = 0.4


class FolderSync:
    """Copies a changed vokil.dat to the other folder after a delay, as a sync tool does: by a
    new file renamed over the old one, or by writing the old one in place, in two parts with a
    pause between them (a slow network). It never copies back what it has just written. Where
    the other side changed too since the two last agreed, its version is kept beside it as a
    conflict copy first, as Syncthing keeps the version it does not take."""

    def __init__(self, paths, in_place):
        self.paths = paths
        self.in_place = in_place
        self.seen = [self._read(p) for p in paths]
        self.copies = 0
        self.conflicts = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    @staticmethod
    def _read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def _write(self, path, raw):
        if not self.in_place:
            temporary = os.path.join(os.path.dirname(path), ".sync-tmp")
            with open(temporary, "wb") as f:
                f.write(raw)
            os.rename(temporary, path)
            return
        with open(path, "r+b") as f:
            f.truncate(0)
            f.write(raw[:15])  # in the frame's record: a file that ends early
            f.flush()
            self.stopping.wait(0.6)  # the network's pace, longer than the note's quiet wait
            f.write(raw[15:])

    def _keep_conflict(self, path, raw):
        self.conflicts += 1
        name = f"vokil.sync-conflict-{time.strftime('%Y%m%d-%H%M%S')}-{self.conflicts:07d}.dat"
        with open(os.path.join(os.path.dirname(path), name), "wb") as f:
            f.write(raw)

    def _run(self):
        while not self.stopping.is_set():
            for side, path in enumerate(self.paths):
                raw = self._read(path)
                if raw is None or raw == self.seen[side]:
                    continue
                self.seen[side] = raw
                other = 1 - side
                if raw == self.seen[other]:
                    continue
                self.stopping.wait(SYNC_DELAY)
                raw = self._read(path) or raw  # the newest by now
                self.seen[side] = raw
                theirs = self._read(self.paths[other])
                if theirs is not None and theirs != self.seen[other] and theirs != raw:
                    self._keep_conflict(self.paths[other], theirs)
                self._write(self.paths[other], raw)
                self.seen[other] = raw
                self.copies += 1
            # The sync tool's own pace of looking; the test waits on the files, not on this.
            self.stopping.wait(0.05)

    def stop(self):
        self.stopping.set()
        self.thread.join()


class SyncedFolderTest(GuiTestCase):
    def start_pair(self, in_place):
        notes = [self.start_note(data_file_bytes(text=START)) for _ in range(2)]
        sync = FolderSync([n.data_path for n in notes], in_place)
        self.addCleanup(sync.stop)
        return notes, sync

    def type_into(self, note, keys, text):
        """Types into the note's own window, found through its process."""
        self.desktop.activate(note.window)
        note.key("ctrl+Home", *keys)
        note.type(text)

    def wait_for_words(self, notes, words, same):
        def done():
            texts = [file_text_when_readable(n) for n in notes]
            if any(t is None or any(w not in t for w in words) for t in texts):
                return None
            return texts if not same or texts[0] == texts[1] else None
        return wait_until(done, timeout=60, what=f"both files to hold {words}")

    def close_all(self, notes, sync):
        for note in notes:
            note.close_and_wait()
        sync.stop()

    def different_lines(self, in_place):
        notes, sync = self.start_pair(in_place)
        self.type_into(notes[0], ["End"], " alpha")
        self.type_into(notes[1], ["ctrl+End"], " beta")
        texts = self.wait_for_words(notes, ["line one alpha", "line three beta"], same=True)
        self.assertEqual(texts[0], "line one alpha\nline two\nline three beta")
        self.close_all(notes, sync)
        for note in notes:
            self.assertEqual(note.read_data().text, "line one alpha\nline two\nline three beta")
        self.assertGreater(sync.copies, 0)

    def test_typing_on_different_lines_by_rename(self):
        self.different_lines(in_place=False)

    def test_typing_on_different_lines_written_in_place(self):
        self.different_lines(in_place=True)

    def test_typing_on_the_same_line_keeps_both_versions(self):
        notes, sync = self.start_pair(in_place=False)
        self.type_into(notes[0], ["Down", "End"], " alpha")
        self.type_into(notes[1], ["Down", "End"], " beta")
        words = ["line two alpha", "line two beta", "line one", "line three"]
        self.wait_for_words(notes, words, same=False)
        self.close_all(notes, sync)
        for note in notes:
            text = note.read_data().text
            for word in words:
                self.assertIn(word, text)
            self.assertEqual(text.count("line one"), 1, "a line that only one side had doubled")
        # The other version of the clashing line is also kept aside as it stood: by the note
        # (an edited copy in its history) or by the sync tool (its conflict copy, which the
        # note moves into its history once it merged it).
        kept = []
        for note in notes:
            conflicts = sorted(name for name in os.listdir(note.folder)
                               if name.startswith("vokil.sync-conflict-"))
            assert_only_the_notes_files(note.folder, conflicts, machine=note.machine())
            for name in conflicts:
                with open(os.path.join(note.folder, name), "rb") as f:
                    kept.append(f.read())
            kept += kept_copies(note, "edited") + kept_copies(note, "merged")
        clashing = [[line for line in DataFile(raw).text.split("\n") if line in words[:2]]
                    for raw in kept]
        self.assertIn(1, [len(lines) for lines in clashing],
                      f"the other version of the clashing line was not also kept aside: {kept}")


if __name__ == "__main__":
    unittest.main()

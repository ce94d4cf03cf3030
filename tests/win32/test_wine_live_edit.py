"""vokil.exe under Wine: a text taken in from the data file goes into the edit control as the edits
it makes (the caret stays with its words, one undo takes the change back)."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from merge_edits import TakenAsEditsTest  # noqa: E402,F401 (run here on vokil.exe)

if __name__ == "__main__":
    unittest.main()

"""The note's earlier versions on vokil.exe under Wine (tests/gui/versions.py)."""

import os
import sys

os.environ.setdefault("VOKIL_LAUNCHER", "wine")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import unittest  # noqa: E402

from versions import VersionsTest  # noqa: E402,F401 (run here on vokil.exe)

if __name__ == "__main__":
    unittest.main()

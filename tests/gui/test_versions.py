"""The note's earlier versions on the Linux program (versions.py)."""

import unittest

from versions import VersionsTest  # noqa: F401 (run here on the Linux program)

if __name__ == "__main__":
    unittest.main()

"""The Windows package: the README a Windows user reads (Japanese first, then English, in UTF-8
with a byte order mark and CR LF line ends, as Notepad on a Japanese Windows shows it right), and
the program's manifest and version resource (the program's version, Japanese), and its image laid
out for Wine to map."""

import os
import re
import struct
import sys
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "desktop"))

import package_readme  # noqa: E402


def built(name):
    path = os.environ.get(name)
    if not path:
        raise unittest.SkipTest(f"{name} is not set")
    return path


def english_start(text):
    return text.index("\r\nvokil ")


class ReadmeTest(unittest.TestCase):
    def setUp(self):
        with open(built("VOKIL_WINDOWS_README"), "rb") as f:
            self.raw = f.read()

    def test_utf8_with_a_byte_order_mark_and_crlf_line_ends(self):
        self.assertTrue(self.raw.startswith(b"\xef\xbb\xbf"))
        self.assertNotIn(b"\n", self.raw.replace(b"\r\n", b""), "a line end that is not CR LF")
        self.assertNotIn(b"\r", self.raw.replace(b"\r\n", b""), "a lone CR")
        self.raw[3:].decode("utf-8")  # raises when it is not UTF-8

    def test_japanese_first_then_english(self):
        text = self.raw[3:].decode("utf-8")
        japanese = re.search(r"[\u3040-\u30ff]", text).start()
        self.assertEqual(japanese, 0)
        self.assertGreater(english_start(text), text.index("Windows と一緒に起動するには"))

    def test_says_what_the_program_does(self):
        text = self.raw[3:].decode("utf-8")
        version = built("VOKIL_VERSION")
        for part in (text[:english_start(text)], text[english_start(text):]):
            with self.subTest(part=part[:20]):
                for words in (version, "vokil.dat", "Program Files", "UTF-8", "Ctrl", "Esc",
                              "FontSize,BlankOnStart,StayOnTop,CornerFocus", "終了",
                              "ファイルを移して新しく始める", "開いたままにする", "保存せずに終了"):
                    self.assertIn(words, part)

    def test_the_zip_holds_the_readme_and_the_program(self):
        path = built("VOKIL_WINDOWS_ZIP")
        if not os.path.exists(path):
            self.skipTest(f"{path} is not made yet (cpack -G ZIP in the build folder)")
        folder = os.path.basename(path)[:-len(".zip")]
        with zipfile.ZipFile(path) as package:
            self.assertEqual(package.read(f"{folder}/README.txt"), self.raw)
            self.assertIn(f"{folder}/vokil.exe", package.namelist())


class LicenceTest(unittest.TestCase):
    """Every copy of vokil.exe carries the project's licence and the notice of the winpthreads
    runtime linked into it, in CR LF for Notepad."""

    def test_the_zip_holds_the_licence_and_the_runtimes_notices(self):
        path = built("VOKIL_WINDOWS_ZIP")
        if not os.path.exists(path):
            self.skipTest(f"{path} is not made yet (cpack -G ZIP in the build folder)")
        folder = os.path.basename(path)[:-len(".zip")]
        with open(os.path.join(SOURCE_DIR, "LICENSE"), "rb") as f:
            licence = f.read()
        with zipfile.ZipFile(path) as package:
            self.assertEqual(package.read(f"{folder}/LICENSE.txt"),
                             licence.replace(b"\n", b"\r\n"))
            notices = package.read(f"{folder}/THIRD-PARTY-NOTICES.txt").decode("ascii")
        self.assertNotIn("\n", notices.replace("\r\n", ""))
        for words in ("winpthreads", "Copyright (c) 2011-2016 mingw-w64 project",
                      "The above copyright notice and this permission notice shall be included",
                      "Lockless Inc.", "GCC Runtime Library Exception"):
            self.assertIn(words, notices)


class OneSourceTest(unittest.TestCase):
    """The Windows README and Linux's come from one source: what they share is the same text."""

    def setUp(self):
        with open(built("VOKIL_WINDOWS_README"), "rb") as f:
            self.windows = f.read()
        self.source = package_readme.read_source(SOURCE_DIR, built("VOKIL_VERSION"))
        folder = tempfile.TemporaryDirectory(prefix="vokil-readme-")
        self.addCleanup(folder.cleanup)
        self.linux = package_readme.make(SOURCE_DIR, "Linux", os.path.join(folder.name, "README"),
                                         built("VOKIL_VERSION"))

    def test_the_built_readme_is_made_from_the_source(self):
        with tempfile.TemporaryDirectory(prefix="vokil-readme-") as folder:
            made = package_readme.make(SOURCE_DIR, "Windows", os.path.join(folder, "README.txt"),
                                       built("VOKIL_VERSION"))
        self.assertEqual(self.windows, made)

    def test_the_shared_paragraphs_are_word_for_word_the_same_in_both(self):
        pieces = package_readme.shared_pieces(self.source)
        self.assertGreater(len(pieces), 10, "the source shares next to nothing")
        for name, raw in (("Windows", self.windows), ("Linux", self.linux)):
            with self.subTest(readme=name):
                text = package_readme.as_text(raw)
                self.assertIsNone(package_readme.missing_shared(text, pieces))

    def test_each_keeps_its_own_blocks_and_not_the_others(self):
        windows = package_readme.as_text(self.windows).splitlines()
        linux = package_readme.as_text(self.linux).splitlines()
        for mine, theirs, system in ((windows, linux, "windows"), (linux, windows, "linux")):
            with self.subTest(system=system):
                own = package_readme.only_in(self.source, system)
                self.assertTrue(own)
                self.assertEqual(own - set(mine), set(), "lines of its own blocks left out")
                self.assertEqual(own & set(theirs), set(), "lines of another system's blocks")

    def test_the_linux_readme_has_lf_line_ends(self):
        self.assertNotIn(b"\r", self.linux)
        self.assertIn("$XDG_DATA_HOME/vokil/vokil.dat", self.linux.decode("utf-8"))
        self.assertNotIn("%LOCALAPPDATA%", self.linux.decode("utf-8"))


def pe_header(image):
    """Where a PE image's COFF header starts."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[header:header + 4] != b"PE\0\0":
        raise AssertionError("not a PE image")
    return header + 4


def image_layout(image):
    """The section and file alignments of a PE image."""
    return struct.unpack_from("<II", image, pe_header(image) + 20 + 32)


def imported_dlls(image):
    """The names of the DLLs a 64-bit PE image imports, in lower case."""
    coff = pe_header(image)
    sections, optional_size = struct.unpack_from("<2xH12xH", image, coff)
    optional = coff + 20
    imports = struct.unpack_from("<I", image, optional + 112 + 8)[0]  # data directory 1
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", image, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, start, _, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError(f"address {rva:#x} lies in no section")

    names = []
    entry = offset(imports)
    while True:
        name = struct.unpack_from("<12xI", image, entry)[0]
        if name == 0:
            return names
        at = offset(name)
        names.append(image[at:image.index(b"\0", at)].decode("ascii").lower())
        entry += 20


class ImageLayoutTest(unittest.TestCase):
    """Wine maps an image's sections from the file, page by page as they are used, only when they
    lie on page boundaries in the file; otherwise it reads the whole image into memory at the
    start. The program as built and as packaged (stripped) is laid out to be mapped."""

    def programs(self):
        with open(built("VOKIL_PROGRAM"), "rb") as f:
            yield "the build's", f.read()
        path = built("VOKIL_WINDOWS_ZIP")
        if os.path.exists(path):
            folder = os.path.basename(path)[:-len(".zip")]
            with zipfile.ZipFile(path) as package:
                yield "the package's", package.read(f"{folder}/vokil.exe")

    def test_sections_lie_on_pages_in_the_file(self):
        for which, image in self.programs():
            with self.subTest(program=which):
                section_alignment, file_alignment = image_layout(image)
                self.assertEqual(section_alignment, 4096)
                self.assertEqual(file_alignment, section_alignment)


class ImportsTest(unittest.TestCase):
    """What the loader brings in before the program's first line runs, beside what any window
    needs: the shell (shell32, and shlwapi and shcore behind it) serves only where the environment
    names no local application data folder, so it is loaded then."""

    def test_the_start_loads_no_shell(self):
        with open(built("VOKIL_PROGRAM"), "rb") as f:
            dlls = imported_dlls(f.read())
        self.assertIn("user32.dll", dlls)
        self.assertIn("comctl32.dll", dlls)
        for shell in ("shell32.dll", "shlwapi.dll", "shcore.dll"):
            self.assertNotIn(shell, dlls)


class ProgramResourcesTest(unittest.TestCase):
    def setUp(self):
        with open(built("VOKIL_PROGRAM"), "rb") as f:
            self.program = f.read()

    def test_the_manifest_carries_the_programs_version(self):
        version = built("VOKIL_VERSION")
        found = re.search(rb'<assemblyIdentity[^>]*name="vokil"[^>]*version="([0-9.]+)"', self.program)
        self.assertIsNotNone(found, "no manifest in the program")
        self.assertEqual(found.group(1).decode(), version + ".0")

    def test_the_version_resource_is_japanese(self):
        # The string table's key: language 0x0411 (Japanese), code page 1200 (UTF-16).
        self.assertIn("041104B0".encode("utf-16-le"), self.program)
        self.assertIn("簡易付箋紙システム 「ヴォキル」".encode("utf-16-le"), self.program)

    def test_the_version_resource_names_the_publisher_and_the_copyright(self):
        # Each value follows its key in the string table, padded to a 4-byte boundary.
        for key, value in (("CompanyName", "The vokil developers"),
                           ("LegalCopyright", "Copyright (c) 2026 The vokil developers")):
            found = re.search(re.escape(key.encode("utf-16-le")) + rb"(?:\0\0)+"
                              + re.escape(value.encode("utf-16-le")), self.program)
            self.assertIsNotNone(found, key)


if __name__ == "__main__":
    unittest.main()

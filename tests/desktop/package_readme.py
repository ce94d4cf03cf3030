"""The one source of both packages' READMEs, desktop/README.package.in, read here on its own
(not through cmake/package_readme.cmake, whose output it checks): the lines outside a block are
shared by both systems' files word for word; a block from a line %linux or %windows to a line %end
belongs to that system only; lines starting with %% are notes."""

import os
import shutil
import subprocess

SYSTEMS = ("linux", "windows")
SOURCE = os.path.join("desktop", "README.package.in")


def read_source(source_dir, version):
    """The source's text, with the program's VERSION where it says @PROJECT_VERSION@."""
    with open(os.path.join(source_dir, SOURCE), encoding="utf-8-sig") as f:
        return f.read().replace("@PROJECT_VERSION@", version)


def _lines(source):
    """(system or None, line) for every line of the source but the notes and block markers."""
    block = None
    for line in source.splitlines():
        if line.startswith("%%"):
            continue
        if line in ("%" + s for s in SYSTEMS):
            assert block is None, "a block inside a block: " + line
            block = line[1:]
        elif line == "%end":
            assert block is not None, "%end outside a block"
            block = None
        else:
            yield block, line


def shared_pieces(source):
    """The runs of shared lines between blocks, each as text with LF line ends, blank lines at
    either end left out; only runs that hold some text."""
    pieces, run = [], []
    for block, line in list(_lines(source)) + [("end", "")]:
        if block is None:
            run.append(line)
            continue
        text = "\n".join(run).strip("\n")
        if text.strip():
            pieces.append(text)
        run = []
    return pieces


def only_in(source, system):
    """The lines with text that only SYSTEM's blocks hold (in no shared line and in no block of
    another system)."""
    lines = list(_lines(source))
    mine = {line for block, line in lines if block == system and line.strip()}
    others = {line for block, line in lines if block != system}
    return mine - others


def missing_shared(readme, pieces):
    """The first shared piece that README (text with LF line ends) does not hold as whole lines
    after the piece before it, or None when it holds them all in order."""
    at = 0
    for piece in pieces:
        found = readme.find(piece, at)
        while found > 0 and readme[found - 1] != "\n":
            found = readme.find(piece, found + 1)
        end = found + len(piece)
        if found < 0 or (end < len(readme) and readme[end] != "\n"):
            return piece
        at = end
    return None


def make(source_dir, system, output, version):
    """Makes SYSTEM's README ("Linux" or "Windows") with cmake/package_readme.cmake as a script;
    returns its bytes."""
    cmake = shutil.which("cmake")
    assert cmake, "cmake is not installed"
    subprocess.run([cmake, "-DVOKIL_README_SYSTEM=" + system, "-DVOKIL_README_OUTPUT=" + output,
                    "-DPROJECT_VERSION=" + version, "-P",
                    os.path.join(source_dir, "cmake", "package_readme.cmake")],
                   check=True, capture_output=True, timeout=60)
    with open(output, "rb") as f:
        return f.read()


def as_text(raw):
    """A README's bytes as text with LF line ends, without a byte order mark."""
    return raw.decode("utf-8-sig").replace("\r\n", "\n")

"""Reading a desktop entry file as a launcher does: its keys, and the Exec line split into the
program and its arguments."""

import re


def read_entry(path):
    """The [Desktop Entry] group as a dict of key (with any [locale]) to raw value."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            match = re.fullmatch(r"\[(.+)\]", line)
            if match:
                group = match.group(1)
                continue
            if group == "Desktop Entry":
                key, _, value = line.partition("=")
                keys[key.strip()] = value.strip()
    return keys


def unescape_string(value):
    """Undoes the escapes of a string value: \\s \\n \\t \\r \\\\."""
    out = []
    i = 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The Exec value split into arguments: string escapes first, then the quoting rules, then %%."""
    text = unescape_string(value)
    arguments = []
    current = []
    quoted = False
    started = False
    i = 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                current.append(text[i + 1])
                i += 2
                continue
            if c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted = True
            started = True
        elif c == " ":
            if started or current:
                arguments.append("".join(current))
            current = []
            started = False
        else:
            current.append(c)
        i += 1
    if quoted:
        raise ValueError("unterminated quote in Exec: " + value)
    if started or current:
        arguments.append("".join(current))
    return [a.replace("%%", "%") for a in arguments]

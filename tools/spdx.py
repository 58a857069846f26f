#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The licence line at the head of every source file.

  tools/spdx.py check [ROOT]   lists each source file that lacks the line; exit status 1 if any
  tools/spdx.py add [ROOT]     adds the line where it is missing (running it again changes nothing)

Source files are C++ (.cpp .cc .h .hpp and their .in templates), CMake (CMakeLists.txt,
.cmake), Python, JavaScript, shell, CSS and HTML files, and executable files without a suffix
whose first line starts a shell or Python. In a git checkout those git tracks or would track
(ignored files are left out); elsewhere every file under ROOT but build*/ and .git/. ROOT is
the project's folder unless given.

The line is `SPDX-License-Identifier: Apache-2.0` in the file's comment syntax, on the first
line, or after the lines that must stay first: a `#!` line, a Python coding line, an HTML
doctype. The check wants it exactly so within the first three lines.
"""

import os
import re
import stat
import subprocess
import sys

IDENTIFIER = "SPDX-License-Identifier: Apache-2.0"
HEAD_LINES = 3

COMMENTS = {
    "c++": ("// ", ""),
    "cmake": ("# ", ""),
    "python": ("# ", ""),
    "javascript": ("// ", ""),
    "shell": ("# ", ""),
    "css": ("/* ", " */"),
    "html": ("<!-- ", " -->"),
}

SUFFIXES = {
    ".cpp": "c++", ".cc": "c++", ".cxx": "c++", ".h": "c++", ".hpp": "c++", ".hh": "c++",
    ".ipp": "c++", ".cmake": "cmake", ".py": "python", ".js": "javascript",
    ".mjs": "javascript", ".cjs": "javascript", ".sh": "shell", ".bash": "shell",
    ".css": "css", ".html": "html", ".htm": "html",
}

SHEBANG_KINDS = (
    (re.compile(rb"^#!.*\b(sh|bash|dash|zsh|ksh)\b"), "shell"),
    (re.compile(rb"^#!.*\bpython[0-9.]*\b"), "python"),
)
PYTHON_CODING = re.compile(rb"^[ \t\f]*#.*coding[:=]")
HTML_DOCTYPE = re.compile(rb"^\s*<!doctype", re.IGNORECASE)


def expected_line(kind):
    opening, closing = COMMENTS[kind]
    return (opening + IDENTIFIER + closing).encode()


def kind_of(path, name):
    """The source kind of the file, or None when it is no source file."""
    if name == "CMakeLists.txt":
        return "cmake"
    base = name[:-3] if name.endswith(".in") else name
    suffix = os.path.splitext(base)[1]
    if suffix:
        return SUFFIXES.get(suffix)
    if name.endswith(".in"):
        return None
    mode = os.lstat(path).st_mode
    if not stat.S_ISREG(mode) or not mode & stat.S_IXUSR:
        return None
    with open(path, "rb") as file:
        first = file.readline(256)
    for pattern, kind in SHEBANG_KINDS:
        if pattern.match(first):
            return kind
    return None


def listed_files(root):
    """Paths relative to root of the files to look at, sorted."""
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                             capture_output=True, check=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        top = None
    if top and os.path.samefile(top, root):
        listing = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=True).stdout
        names = {name.decode() for name in listing.split(b"\0") if name}
    else:
        names = set()
        for folder, subfolders, files in os.walk(root):
            relative = os.path.relpath(folder, root)
            subfolders[:] = [s for s in subfolders
                             if s != ".git" and not (relative == "." and s.startswith("build"))]
            for name in files:
                names.add(os.path.normpath(os.path.join(relative, name)))
    return sorted(n for n in names
                  if os.path.isfile(os.path.join(root, n))
                  and not os.path.islink(os.path.join(root, n)))


def source_files(root):
    """(relative path, kind) of each source file under root."""
    found = []
    for name in listed_files(root):
        kind = kind_of(os.path.join(root, name), os.path.basename(name))
        if kind:
            found.append((name, kind))
    return found


def lines_kept_first(lines, kind):
    """How many of the first lines must stay before the licence line."""
    kept = 0
    if lines and lines[0].startswith(b"#!"):
        kept = 1
    if kind == "python" and kept < len(lines) and PYTHON_CODING.match(lines[kept]):
        kept += 1
    if kind == "html" and lines and HTML_DOCTYPE.match(lines[0]):
        kept = 1
    return kept


def has_line(lines, kind):
    wanted = expected_line(kind)
    return any(line.rstrip(b"\r\n") == wanted for line in lines[:HEAD_LINES])


def with_line(text, kind):
    """The file's bytes with the licence line, or None when it carries it already."""
    lines = text.splitlines(keepends=True)
    if has_line(lines, kind):
        return None
    ending = b"\r\n" if lines and lines[0].endswith(b"\r\n") else b"\n"
    kept = lines_kept_first(lines, kind)
    if kept and not lines[kept - 1].endswith(b"\n"):
        lines[kept - 1] += ending
    lines.insert(kept, expected_line(kind) + ending)
    return b"".join(lines)


def check(root):
    files = source_files(root)
    missing = []
    for name, kind in files:
        with open(os.path.join(root, name), "rb") as file:
            lines = [file.readline() for _ in range(HEAD_LINES)]
        if not has_line(lines, kind):
            missing.append((name, kind))
    for name, kind in missing:
        print(f"{name}: no '{expected_line(kind).decode()}' in its first {HEAD_LINES} lines")
    if missing:
        print(f"{len(missing)} of {len(files)} source files lack the licence line; "
              "tools/spdx.py add adds it")
        return 1
    print(f"{len(files)} source files carry '{IDENTIFIER}'")
    return 0


def add(root):
    changed = 0
    for name, kind in source_files(root):
        path = os.path.join(root, name)
        with open(path, "rb") as file:
            text = file.read()
        new_text = with_line(text, kind)
        if new_text is None:
            continue
        with open(path, "r+b") as file:
            file.write(new_text)
            file.truncate()
        print(f"added: {name}")
        changed += 1
    print(f"{changed} files changed")
    return 0


def main(arguments):
    if len(arguments) in (1, 2) and arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(arguments) not in (1, 2) or arguments[0] not in ("check", "add"):
        print("usage: spdx.py check|add [ROOT]", file=sys.stderr)
        return 2
    root = arguments[1] if len(arguments) == 2 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(root):
        print(f"spdx.py: {root}: no such folder", file=sys.stderr)
        return 2
    return check(root) if arguments[0] == "check" else add(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

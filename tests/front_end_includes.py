#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The wall between the core and its front ends: no C or C++ file of the front ends' folders
includes a header of the core (a file under src/, the command line's src/cli/ aside). They reach
the core through stplan/stplan.h or stplan/internal.h. Prints each offending line as
FILE:LINE and exits 1; else prints how many files were read and exits 0.
Usage: front_end_includes.py SOURCE_DIR"""

import os
import re
import sys

FRONT_ENDS = ("tools", "plot", "batch", "import", "python", "examples")
SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".h.in", ".cpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
ALLOWED_CORE_ROOMS = ("cli/",)  # the command line, below the planner's main()


def core_header(root, header):
    """True when header names a file of the core."""
    parts = header.replace("\\", "/").split("/")
    if "src" in parts:
        return True
    if header.startswith(ALLOWED_CORE_ROOMS):
        return False
    return os.path.isfile(os.path.join(root, "src", header))


def sources(root):
    for room in FRONT_ENDS:
        for folder, dirs, files in os.walk(os.path.join(root, room)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "__pycache__")
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(folder, name)


def main():
    if len(sys.argv) != 2:
        print("usage: front_end_includes.py SOURCE_DIR", file=sys.stderr)
        return 2
    root = sys.argv[1]
    read = 0
    faults = []
    for path in sources(root):
        read += 1
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if match and core_header(root, match.group(1)):
                    shown = os.path.relpath(path, root)
                    faults.append(f"{shown}:{number}: includes the core's {match.group(1)}; "
                                  "use stplan/stplan.h or stplan/internal.h")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{read} files of the front ends include no header of the core")
    return 0


if __name__ == "__main__":
    sys.exit(main())

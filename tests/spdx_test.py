#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""tools/spdx.py on a small tree of every kind of file: the lines it adds, byte for byte, in
each comment syntax and after the lines that must stay first; nothing changed on a second run
or in files that are no source; the check passing after, and failing, naming the file, where a
line is missing or in the wrong syntax; in a git checkout, ignored files left out.
Usage: spdx_test.py TOOLS/SPDX.PY"""

import os
import shutil
import subprocess
import sys
import tempfile

SPDX = sys.argv[1]
ID = "SPDX-License-Identifier: Apache-2.0"

# (path, executable, before, after); after None: the file is no source and stays as it is.
CASES = [
    ("src/a.cpp", False, "int x;\n", f"// {ID}\nint x;\n"),
    ("src/b.h", False, "", f"// {ID}\n"),
    ("src/c.hpp", False, "#pragma once", f"// {ID}\n#pragma once"),
    ("src/crlf.cpp", False, "int y;\r\nint z;\r\n", f"// {ID}\r\nint y;\r\nint z;\r\n"),
    ("src/done.cpp", False, f"// {ID}\nint x;\n", f"// {ID}\nint x;\n"),
    ("src/note.cpp", False, f"// A note.\n// {ID}\n", f"// A note.\n// {ID}\n"),
    ("cmake/version.h.in", False, "#define V 1\n", f"// {ID}\n#define V 1\n"),
    ("CMakeLists.txt", False, "project(x)\n", f"# {ID}\nproject(x)\n"),
    ("cmake/Thing.cmake", False, "set(a 1)\n", f"# {ID}\nset(a 1)\n"),
    ("cmake/Config.cmake.in", False, "@PACKAGE_INIT@\n", f"# {ID}\n@PACKAGE_INIT@\n"),
    ("tools/run.sh", True, "#!/bin/sh\necho\n", f"#!/bin/sh\n# {ID}\necho\n"),
    ("tools/plain.sh", False, "echo\n", f"# {ID}\necho\n"),
    ("tools/bare.sh", True, "#!/bin/sh", f"#!/bin/sh\n# {ID}\n"),
    (".ci/run", True, "#!/usr/bin/env bash\nset -e\n", f"#!/usr/bin/env bash\n# {ID}\nset -e\n"),
    ("tools/script", True, "#!/usr/bin/python3\npass\n", f"#!/usr/bin/python3\n# {ID}\npass\n"),
    ("tools/coded.py", False, "#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\npass\n",
     f"#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# {ID}\npass\n"),
    ("tools/plain.py", False, '"""Doc."""\n', f'# {ID}\n"""Doc."""\n'),
    ("plot/view.js", False, "let a = 1;\n", f"// {ID}\nlet a = 1;\n"),
    ("plot/node.js", False, "#!/usr/bin/env node\nx();\n", f"#!/usr/bin/env node\n// {ID}\nx();\n"),
    ("plot/view.css", False, "body {}\n", f"/* {ID} */\nbody {{}}\n"),
    ("plot/page.html", False, "<!DOCTYPE html>\n<html></html>\n",
     f"<!DOCTYPE html>\n<!-- {ID} -->\n<html></html>\n"),
    ("plot/part.html", False, "<div></div>\n", f"<!-- {ID} -->\n<div></div>\n"),
    # No source: data, documents, templates of other kinds, scripts that are not executable
    # or not of a kind listed, and build folders.
    ("Data/moves.txt", False, "2;1;0;0;0\n", None),
    ("README.md", False, "# x\n", None),
    ("cmake/x.pc.in", False, "Name: x\n", None),
    ("fuzz/regressions/seed", False, "#!/bin/sh\n", None),
    ("tools/perl-thing", True, "#!/usr/bin/perl\n", None),
    ("tools/binary", True, "\x7fELF", None),
    ("build/gen.cpp", False, "int x;\n", None),
    ("build-asan/gen.cpp", False, "int x;\n", None),
]

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def run(*arguments):
    return subprocess.run([sys.executable, SPDX, *arguments], capture_output=True, text=True)


def write_tree(root):
    for path, executable, before, _ in CASES:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as file:
            file.write(before.encode())
        os.chmod(full, 0o755 if executable else 0o644)


def read(root, path):
    with open(os.path.join(root, path), "rb") as file:
        return file.read().decode()


def test_add_and_check(root):
    write_tree(root)
    checked = run("check", root)
    expect(checked.returncode == 1, "check passes a tree without the lines")
    for path, _, before, after in CASES:
        named = f"{path}: no " in checked.stdout
        expect(named == (after is not None and after != before),
               f"check {'misses' if not named else 'names'} {path}:\n{checked.stdout}")

    added = run("add", root)
    expect(added.returncode == 0, f"add failed: {added.stderr}")
    for path, executable, before, after in CASES:
        got = read(root, path)
        expect(got == (before if after is None else after),
               f"{path} after add: {got!r}, wanted {(before if after is None else after)!r}")
        mode = os.stat(os.path.join(root, path)).st_mode & 0o777
        expect(mode == (0o755 if executable else 0o644), f"{path}: mode {oct(mode)} changed")

    again = run("add", root)
    expect(again.stdout.strip() == "0 files changed", f"second add changed: {again.stdout}")
    passed = run("check", root)
    expect(passed.returncode == 0, f"check fails after add:\n{passed.stdout}")

    # A line gone, and one in another file kind's syntax: both named.
    with open(os.path.join(root, "src/a.cpp"), "w") as file:
        file.write("int x;\n")
    with open(os.path.join(root, "plot/view.css"), "w") as file:
        file.write(f"// {ID}\nbody {{}}\n")
    broken = run("check", root)
    expect(broken.returncode == 1, "check passes a file without its line")
    expect("src/a.cpp: no '// " + ID + "'" in broken.stdout, f"check output:\n{broken.stdout}")
    expect("plot/view.css: no '/* " + ID + " */'" in broken.stdout,
           f"check output:\n{broken.stdout}")
    expect(broken.stdout.count(": no '") == 2, f"check names more files:\n{broken.stdout}")


def test_git_checkout(root):
    if shutil.which("git") is None:
        return
    write_tree(root)
    with open(os.path.join(root, ".gitignore"), "w") as file:
        file.write("/ignored/\n")
    os.makedirs(os.path.join(root, "ignored"))
    with open(os.path.join(root, "ignored/skip.cpp"), "w") as file:
        file.write("int x;\n")
    subprocess.run(["git", "init", "-q", root], check=True)
    subprocess.run(["git", "-C", root, "add", "src/a.cpp"], check=True)
    run("add", root)
    expect(read(root, "ignored/skip.cpp") == "int x;\n", "add changed an ignored file")
    expect(read(root, "src/a.cpp").startswith(f"// {ID}\n"), "add missed a tracked file")
    expect(read(root, "tools/plain.sh").startswith(f"# {ID}\n"), "add missed an untracked file")
    expect(run("check", root).returncode == 0, "check fails in a checkout after add")


def test_command_line():
    expect(run().returncode == 2, "no arguments accepted")
    expect(run("fix").returncode == 2, "an unknown command accepted")
    expect(run("check", "/nonexistent/folder").returncode == 2, "a missing folder accepted")
    expect(run("--help").returncode == 0, "--help fails")


def main():
    for test in (test_add_and_check, test_git_checkout):
        with tempfile.TemporaryDirectory() as root:
            test(root)
    test_command_line()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

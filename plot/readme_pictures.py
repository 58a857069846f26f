#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Remakes the pictures of the README's "See the plan" (and the imported scene's viewer) from
the built programs, so that they always show what the programs draw today.

Run from the repository's top folder after a release build:

    python3 plot/readme_pictures.py build [--imported]

It writes docs/bundled.svg and .png (the SVG picture of Data/), docs/viewer.png (the viewer on
Data/ at t 15, node 6 selected, zoomed in on x 80..180), docs/settings.svg and .png (sixty
generated scenarios planned by the probe test and by the full test with a margin of 2 cells,
as two series) and, with --imported, docs/us101.png (the imported CommonRoad scene's viewer at
t 1.2 s, with its vehicles). Needs rsvg-convert and Chromium.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_session import BrowserSession  # noqa: E402
from viewer_check import find_chromium  # noqa: E402

US101 = os.path.join("tests", "data", "commonroad", "USA_US101-4_1_T-1.xml")


def run(*args, **kwargs):
    subprocess.run([str(a) for a in args], check=True, capture_output=True, **kwargs)


def svg_picture(build, work):
    data = os.path.join(work, "Data")
    shutil.copytree("Data", data, ignore=shutil.ignore_patterns("final_path.txt"))
    run(os.path.join(build, "plot", "stplan-plot"), data, "-o", "docs/bundled.svg")
    run("rsvg-convert", "docs/bundled.svg", "-o", "docs/bundled.png")
    return data


def viewer_picture(build, chromium, work, data):
    page = os.path.join(work, "view.html")
    run(os.path.join(build, "plot", "stplan-plot"), data, "--html", "-o", page)
    with BrowserSession(chromium, work, f"file://{page}#t=15&node=6&zoom=80..180") as session:
        session.screenshot("docs/viewer.png")


def batch_picture(build, work):
    folders = []
    for seed in range(1, 61):
        folder = os.path.join(work, f"scenario-{seed}")
        run(os.path.join(build, "tools", "stplan-gen"), f"--random={seed % 30 * 10}",
            f"--seed={seed}", folder)
        folders.append(folder)
    results = []
    for name, options in (("probes", ["--collision=probes"]),
                          ("full-margin-2", ["--collision=full", "--margin=2"])):
        out = os.path.join(work, f"{name}.jsonl")
        run(os.path.join(build, "batch", "stplan-batch"), *options, "--jobs=2", "-o", out,
            *folders)
        results.append(f"--label={name.replace('-margin-2', ', margin 2')}={out}")
    run(os.path.join(build, "plot", "stplan-plot"), "--batch", *results, "-o",
        "docs/settings.svg")
    run("rsvg-convert", "docs/settings.svg", "-o", "docs/settings.png")


def imported_picture(build, chromium, work):
    if not os.path.exists(US101):
        return
    folder = os.path.join(work, "us101")
    run(os.path.join(build, "import", "stplan-import"), "commonroad", US101, folder)
    page = os.path.join(work, "us101.html")
    run(os.path.join(build, "plot", "stplan-plot"), folder, "--collision=full", "--units=seconds",
        "--html", "-o", page)
    with BrowserSession(chromium, work, f"file://{page}#t=1.2") as session:
        session.screenshot("docs/us101.png")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    imported = "--imported" in sys.argv[2:]
    chromium = find_chromium()
    if chromium is None or shutil.which("rsvg-convert") is None:
        print("needs chromium and rsvg-convert (Debian packages chromium, librsvg2-bin)")
        return 1
    with tempfile.TemporaryDirectory() as work:
        data = svg_picture(build, work)
        viewer_picture(build, chromium, work, data)
        batch_picture(build, work)
        if imported:
            imported_picture(build, chromium, work)
    print("docs/bundled.png, docs/viewer.png, docs/settings.png"
          + (", docs/us101.png" if imported and os.path.exists(US101) else "") + " remade")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Pictures that always open: a folder whose name is no valid UTF-8 and holds control
characters, and a scene of one million obstacles.

The first must give an SVG that an XML parser reads and a page whose data is JSON, the name's
bad bytes shown as U+FFFD. The second must give an SVG of a few megabytes at most that
rsvg-convert and Chromium both render (not blank), and a viewer page that Chromium opens and
draws without an error.

Usage: large_scene_check.py PLOT_BINARY GEN_BINARY WORK_FOLDER
Exit status 0 when every check passes, 1 when one fails, 77 when rsvg-convert or Chromium is
missing outside CI.
"""

import collections
import os
import random
import re
import shutil
import subprocess
import sys
import time
from xml.dom import minidom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_check import decode_png  # noqa: E402
from viewer_check import browser, console_lines, embedded_data, find_chromium  # noqa: E402

SKIPPED = 77
OBSTACLES = 1_000_000
MAX_SVG_BYTES = 5_000_000


def plot(binary, folder, output, *options):
    started = time.monotonic()
    run = subprocess.run([binary, os.fsencode(folder), "-o", output, *options],
                         capture_output=True, check=False)
    print(f"{os.path.basename(output)}: {os.path.getsize(output) if run.returncode == 0 else 0} "
          f"bytes in {time.monotonic() - started:.2f} s")
    if run.returncode != 0:
        raise SystemExit(f"stplan-plot failed: {run.stderr.decode(errors='replace')}")


def not_blank(name, png_bytes):
    width, height, rows = decode_png(png_bytes)
    counts = collections.Counter(colour for row in rows for colour in row)
    painted = width * height - counts[(255, 255, 255)]
    if painted < width * height // 6 or len(counts) < 20:
        return [f"{name}: looks blank ({painted} painted pixels, {len(counts)} colours)"]
    return []


def check_bad_name(plot_binary, gen_binary, work):
    folder = os.path.join(os.fsencode(work), b"bad\xff\xfe name \x01\x1b[31m")
    subprocess.run([gen_binary, folder, "--random=20", "--seed=4"], capture_output=True,
                   check=True)
    failures = []
    svg = os.path.join(work, "bad-name.svg")
    plot(plot_binary, folder, svg)
    try:
        title = minidom.parse(svg).getElementsByTagName("title")[0].firstChild.data
        if not title.startswith("bad\ufffd\ufffd name \ufffd\ufffd[31m: "):
            failures.append(f"bad name: the SVG's title is {title!r}")
    except Exception as error:  # noqa: BLE001  (any parse failure is the finding)
        failures.append(f"bad name: the SVG is not XML: {error}")
    page = os.path.join(work, "bad-name.html")
    plot(plot_binary, folder, page, "--html")
    with open(page, "rb") as text:
        raw = text.read()
    try:
        data = embedded_data(raw.decode("utf-8"))
        if not data["folder"].startswith("bad\ufffd\ufffd name \ufffd"):
            failures.append(f"bad name: the page's folder is {data['folder']!r}")
    except (UnicodeDecodeError, ValueError) as error:
        failures.append(f"bad name: the page is not UTF-8 with JSON data: {error}")
    return failures


def million_folder(gen_binary, work):
    folder = os.path.join(work, "million")
    subprocess.run([gen_binary, folder, "--empty-road"], capture_output=True, check=True)
    rng = random.Random(26)
    lines = [f"N:{OBSTACLES}"]
    lines += [f"{rng.randint(0, 2000)};{rng.randint(0, 100)};{rng.randint(0, 240)}"
              for _ in range(OBSTACLES)]
    with open(os.path.join(folder, "obstacles.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    return folder


def check_million(plot_binary, gen_binary, work, chromium):
    folder = million_folder(gen_binary, work)
    failures = []
    for mode in ("probes", "full"):
        svg = os.path.join(work, f"million-{mode}.svg")
        plot(plot_binary, folder, svg, f"--collision={mode}")
        size = os.path.getsize(svg)
        if size > MAX_SVG_BYTES:
            failures.append(f"million, {mode}: the SVG is {size} bytes")
        with open(svg, encoding="utf-8") as text:
            if 'id="cell-layer"' not in text.read():
                failures.append(f"million, {mode}: no note on the discs drawn as cells")
        png = os.path.join(work, f"million-{mode}.png")
        render = subprocess.run(["rsvg-convert", svg, "-o", png], capture_output=True,
                                check=False)
        if render.returncode != 0:
            failures.append(f"million, {mode}: rsvg-convert: {render.stderr.decode()[:300]}")
        else:
            with open(png, "rb") as image:
                failures += not_blank(f"million, {mode} (rsvg-convert)", image.read())
        shot = os.path.join(work, f"million-{mode}-chromium.png")
        _, log = browser(chromium, work, "file://" + svg, "--screenshot=" + shot)
        if not os.path.exists(shot):
            failures.append(f"million, {mode}: Chromium made no screenshot: {log[-300:]}")
        else:
            with open(shot, "rb") as image:
                failures += not_blank(f"million, {mode} (Chromium)", image.read())
    page = os.path.join(work, "million.html")
    plot(plot_binary, folder, page, "--html")
    dom, log = browser(chromium, work, "file://" + page + "#t=30", "--dump-dom")
    failures += [f"million page: console: {line}" for line in console_lines(log, page)]
    if 'data-viewer-ready="true"' not in dom or "data-viewer-error" in dom:
        failures.append("million page: the viewer did not draw, or flags an error")
    if not re.search(r'data-viewer-t="120"', dom):
        failures.append("million page: #t=30 did not land on time cell 120")
    return failures


def main():
    plot_binary, gen_binary, work = sys.argv[1:4]
    chromium = find_chromium()
    if chromium is None or shutil.which("rsvg-convert") is None:
        print("chromium or rsvg-convert is missing (Debian packages chromium, librsvg2-bin)")
        return 1 if os.environ.get("CI") else SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = check_bad_name(plot_binary, gen_binary, work)
    failures += check_million(plot_binary, gen_binary, work, chromium)
    shutil.rmtree(os.path.join(work, "million"), ignore_errors=True)
    for failure in failures:
        print(failure)
    print("large scene check: " + ("FAILED" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

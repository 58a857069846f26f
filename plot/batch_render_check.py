#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Renders stplan-plot --batch pictures with a real SVG renderer and looks at the pixels.

Runs stplan-batch on a few generated folders in both collision modes (one of them failing to
load), plots the JSON Lines and the CSV results, and checks that the SVG is well-formed XML with
its three panels and legend, that both give the same picture, and that the PNG rsvg-convert makes
of it is not blank and shows both modes' colours inside each panel.

Usage: batch_render_check.py PLOT_BINARY BATCH_BINARY GEN_BINARY WORK_FOLDER
Exit status 0 when every check passes, 1 when one fails, 77 when rsvg-convert is missing outside
CI (only the XML is checked then).
"""

import collections
import json
import os
import shutil
import subprocess
import sys
from xml.dom import minidom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_check import decode_png, hex_rgb, near  # noqa: E402

SKIPPED = 77
MODE_COLOURS = {"probes": "#1a66b8", "full": "#e8710a"}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, check=False, **kwargs)


def check_two_settings(plot_binary, batch_binary, folders, work):
    """Two result files, the probe test's and the full test's with a margin, drawn side by side:
    two series, each one's "Success!" and collision-free bars counting its own records."""
    failures = []
    files = {}
    for label, options in (("probes", ["--collision=probes"]),
                           ("full, margin 2", ["--collision=full", "--margin=2"])):
        batch = run([batch_binary, *options, "--format=jsonl", *folders])
        if batch.returncode != 0:
            return [f"stplan-batch {options}: status {batch.returncode}: {batch.stderr.decode()}"]
        files[label] = os.path.join(work, f"setting-{len(files)}.jsonl")
        with open(files[label], "wb") as out:
            out.write(batch.stdout)
    chart = run([plot_binary, "--batch", *[f"--label={k}={v}" for k, v in files.items()]])
    if chart.returncode != 0:
        return [f"stplan-plot --batch --label: {chart.stderr.decode()}"]
    root = minidom.parseString(chart.stdout).documentElement
    bars = {}
    for rect in root.getElementsByTagName("rect"):
        if rect.getAttribute("class") in ("success", "collision-free"):
            key = (rect.getAttribute("class"), int(rect.getAttribute("data-series")))
            bars[key] = int(rect.getAttribute("data-count"))
    for series, (label, name) in enumerate(files.items()):
        with open(name) as text:
            records = [json.loads(line) for line in text if line.strip()]
        free = sum(1 for r in records
                   if r.get("arrival_t") is not None and r.get("path_collides") == 0)
        success = sum(1 for r in records if r.get("goal_state_reached"))
        if bars.get(("collision-free", series)) != free or bars.get(("success", series)) != success:
            failures.append(f"series {label}: bars {bars}, records {success} with Success!, "
                            f"{free} collision-free arrivals")
        if f">{label} ({len(records)} runs)</text>".encode() not in chart.stdout.replace(
                b"&amp;", b"&"):
            failures.append(f"series {label}: not named under its bars")
    if sorted({series for _, series in bars}) != [0, 1]:
        failures.append(f"two files draw series {sorted({s for _, s in bars})}")
    if b"earliest arrival, t (printed units)" not in chart.stdout:
        failures.append("the arrival histogram is not in printed units")
    with open(os.path.join(work, "two-settings.svg"), "wb") as out:
        out.write(chart.stdout)
    return failures


def main():
    plot_binary, batch_binary, gen_binary, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    render = shutil.which("rsvg-convert") is not None
    if not render and os.environ.get("CI"):
        print("rsvg-convert is missing (Debian package librsvg2-bin)")
        return 1

    folders = []
    for seed, discs in enumerate((10, 40, 80, 160, 320, 1200), start=1):
        folder = os.path.join(work, f"scenario-{seed}")
        subprocess.run([gen_binary, f"--random={discs}", f"--seed={seed}", folder], check=True,
                       capture_output=True)
        folders.append(folder)
    folders.append(os.path.join(work, "missing"))
    results = {}
    for form in ("jsonl", "csv"):
        batch = run([batch_binary, "--collision=both", f"--format={form}", *folders])
        if batch.returncode != 1:  # the missing folder fails
            print(f"stplan-batch exit status {batch.returncode}: {batch.stderr.decode()}")
            return 1
        results[form] = os.path.join(work, f"results.{form}")
        with open(results[form], "wb") as out:
            out.write(batch.stdout)

    failures = []
    svg_file = os.path.join(work, "batch.svg")
    plotted = run([plot_binary, "--batch", results["jsonl"], "-o", svg_file])
    from_csv = run([plot_binary, "--batch", results["csv"]])
    if plotted.returncode != 0 or from_csv.returncode != 0:
        print(f"stplan-plot --batch failed: {plotted.stderr.decode()} {from_csv.stderr.decode()}")
        return 1
    with open(svg_file, "rb") as svg:
        svg_bytes = svg.read()
    # The two batches differ in their times only: the other panels are the same.
    for panel in (b"success-panel", b"arrival-panel"):
        def section(text):
            start = text.find(b'<g id="' + panel)
            return text[start:text.find(b"</g>", start)]
        if not section(svg_bytes) or section(svg_bytes) != section(from_csv.stdout):
            failures.append(f"the CSV results draw another {panel.decode()} than the JSON Lines")

    # A bad command line, a file that cannot be read and one that holds no records.
    garbage = os.path.join(work, "garbage.jsonl")
    with open(garbage, "w") as out:
        out.write('{"position": 0}\n')
    for args, status, message in (([], 2, b"RESULTS missing"),
                                  ([os.path.join(work, "none.jsonl")], 1, b"cannot read"),
                                  ([garbage], 1, b"garbage.jsonl: line 1: ")):
        bad = run([plot_binary, "--batch", *args])
        if bad.returncode != status or message not in bad.stderr or bad.stdout:
            failures.append(f"--batch {args}: status {bad.returncode}, {bad.stderr!r}")

    document = minidom.parseString(svg_bytes)
    root = document.documentElement
    width, height = int(root.getAttribute("width")), int(root.getAttribute("height"))
    panels = {}
    for group in root.getElementsByTagName("g"):
        name = group.getAttribute("id")
        if name.endswith("-panel"):
            frame = [r for r in group.getElementsByTagName("rect")
                     if r.getAttribute("class") == "frame"][0]
            panels[name] = [int(float(frame.getAttribute(a)))
                            for a in ("x", "y", "width", "height")]
    if sorted(panels) != ["arrival-panel", "run-time-panel", "success-panel"]:
        failures.append(f"panels: {sorted(panels)}")
    if "legend" not in [g.getAttribute("id") for g in root.getElementsByTagName("g")]:
        failures.append("no legend")
    if b"14 runs" not in svg_bytes:
        failures.append("the title does not count 14 runs")

    if render:
        png_file = os.path.join(work, "batch.png")
        subprocess.run(["rsvg-convert", svg_file, "-o", png_file], check=True)
        with open(png_file, "rb") as png:
            png_width, png_height, pixels = decode_png(png.read())
        if (png_width, png_height) != (width, height):
            failures.append(f"PNG is {png_width}x{png_height}, SVG {width}x{height}")
        else:
            counts = collections.Counter(c for row in pixels for c in row)
            painted = width * height - counts[(255, 255, 255)]
            if painted < width * height // 10 or len(counts) < 20:
                failures.append(f"looks blank ({painted} painted pixels, {len(counts)} colours)")
            for name, (x, y, w, h) in panels.items():
                inside = collections.Counter(c for row in pixels[y:y + h] for c in row[x:x + w])
                for mode, colour in MODE_COLOURS.items():
                    shown = sum(n for c, n in inside.items() if near(c, hex_rgb(colour), 8))
                    if shown < 100:
                        failures.append(f"{name} shows {shown} pixels of the {mode} colour")

    failures += check_two_settings(plot_binary, batch_binary, folders[:-1], work)

    for failure in failures:
        print(failure)
    if failures:
        print("batch render check: FAILED")
        return 1
    if not render:
        print("batch render check: XML well-formed; rendering skipped, rsvg-convert is missing")
        return SKIPPED
    print("batch render check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

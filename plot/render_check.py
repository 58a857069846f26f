#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Renders stplan-plot's pictures with a real SVG renderer and looks at the pixels.

For the bundled data (planned first, so final_path.txt is there), the same data without
final_path.txt, and a folder whose goal is never reached: the SVG must be well-formed XML, the
PNG that rsvg-convert makes of it must not be blank, every view must show its heat map, and the
path's colour must lie under every path node and along the path's segments, or nowhere at all
when there is no path.

Usage: render_check.py PLOT_BINARY PLANNER_BINARY DATA_FOLDER WORK_FOLDER
Exit status 0 when every check passes, 1 when one fails, 77 when rsvg-convert is missing outside
CI (only the XML is checked then).
"""

import collections
import os
import shutil
import struct
import subprocess
import sys
import zlib
from xml.dom import minidom

PATH_COLOUR = (224, 33, 138)
SKIPPED = 77
INPUTS = ("moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt")


def decode_png(data):
    """Returns (width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos = 8
    idat = b""
    width = height = colour_type = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour_type in (2, 6) and interlace == 0, "unexpected PNG kind"
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = 4 if colour_type == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        previous = line
        row = []
        for x in range(width):
            r, g, b = line[x * channels:x * channels + 3]
            alpha = line[x * channels + 3] if channels == 4 else 255
            if alpha != 255:  # composite onto white, as a viewer shows it
                r, g, b = ((v * alpha + 255 * (255 - alpha)) // 255 for v in (r, g, b))
            row.append((r, g, b))
        rows.append(row)
    return width, height, rows


def near(colour, wanted, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def check_picture(name, svg_bytes, work, expect_path, render):
    failures = []
    try:
        document = minidom.parseString(svg_bytes)
    except Exception as error:  # the parser's own exception types vary
        return [f"{name}: not well-formed XML: {error}"]
    root = document.documentElement
    if root.tagName != "svg":
        return [f"{name}: root element is {root.tagName}"]
    width, height = int(root.getAttribute("width")), int(root.getAttribute("height"))
    if not render:
        return failures

    svg_file = os.path.join(work, name + ".svg")
    png_file = os.path.join(work, name + ".png")
    with open(svg_file, "wb") as out:
        out.write(svg_bytes)
    subprocess.run(["rsvg-convert", svg_file, "-o", png_file], check=True)
    with open(png_file, "rb") as png:
        png_width, png_height, pixels = decode_png(png.read())
    if (png_width, png_height) != (width, height):
        failures.append(f"{name}: PNG is {png_width}x{png_height}, SVG {width}x{height}")
        return failures

    counts = collections.Counter(colour for row in pixels for colour in row)
    painted = width * height - counts[(255, 255, 255)]
    if painted < width * height // 5 or len(counts) < 50:
        failures.append(f"{name}: looks blank ({painted} painted pixels, {len(counts)} colours)")

    path_pixels = 0
    for group in root.getElementsByTagName("g"):
        view = group.getAttribute("id")
        if not view.endswith("-view"):
            continue
        fills = {hex_rgb(r.getAttribute("fill")) for r in group.getElementsByTagName("rect")
                 if r.getAttribute("class") == "reach"}
        frame = group.getElementsByTagName("rect")[0]
        x0, y0 = int(float(frame.getAttribute("x"))), int(float(frame.getAttribute("y")))
        x1 = x0 + int(float(frame.getAttribute("width")))
        y1 = y0 + int(float(frame.getAttribute("height")))
        in_view = collections.Counter(colour for row in pixels[y0:y1] for colour in row[x0:x1])
        heat = sum(n for colour, n in in_view.items() if colour in fills)
        # The legend shows the path's colour too; only the views count.
        path_pixels += sum(n for colour, n in in_view.items() if near(colour, PATH_COLOUR, 40))
        if heat < 1000:
            failures.append(f"{name}: {view} shows {heat} heat-map pixels")

        nodes = [n for n in group.getElementsByTagName("circle")
                 if n.getAttribute("class") == "path-node"]
        if expect_path and not nodes:
            failures.append(f"{name}: {view} draws no path")
        centres = [(float(n.getAttribute("cx")), float(n.getAttribute("cy"))) for n in nodes]
        probes = list(centres)
        if view != "top-view":  # the top view's swept points lie on the path's segments
            probes += [((ax + bx) / 2, (ay + by) / 2)
                       for (ax, ay), (bx, by) in zip(centres, centres[1:])]
        for x, y in probes:
            colour = pixels[int(y)][int(x)]
            if not near(colour, PATH_COLOUR, 6):
                failures.append(f"{name}: {view} at ({x}, {y}) shows {colour}, not the path")

    if expect_path and path_pixels < 500:
        failures.append(f"{name}: only {path_pixels} pixels of the path's colour")
    if not expect_path and path_pixels:
        failures.append(f"{name}: {path_pixels} pixels of the path's colour without a path")
    return failures


def plot(binary, folder):
    run = subprocess.run([binary, folder], capture_output=True, check=False)
    if run.returncode != 0:
        raise SystemExit(f"stplan-plot {folder} failed: {run.stderr.decode()}")
    return run.stdout


def chunk(dt, dx, dy):
    lines = ["17"]
    for i in range(17):
        lines.append(f"{dx * 80 * i // 16};{dy * 20 * i // 16};{dt * 8 * i // 16}")
    return "\n".join(lines) + "\n"


def main():
    plot_binary, planner_binary, data, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    # CI installs the renderer; elsewhere its absence skips the pixel checks.
    render = shutil.which("rsvg-convert") is not None
    if not render and os.environ.get("CI"):
        print("rsvg-convert is missing (Debian package librsvg2-bin)")
        return 1

    # Planned: the planner writes final_path.txt into the Data folder beside its working folder.
    planned = os.path.join(work, "planned", "Data")
    os.makedirs(planned)
    os.makedirs(os.path.join(work, "planned", "run"))
    for name in INPUTS:
        shutil.copy(os.path.join(data, name), planned)
    subprocess.run([planner_binary], cwd=os.path.join(work, "planned", "run"),
                   capture_output=True, check=True)
    assert os.path.exists(os.path.join(planned, "final_path.txt"))
    failures += check_picture("planned", plot(plot_binary, planned), work, True, render)

    unplanned = os.path.join(work, "unplanned", "Data")
    os.makedirs(unplanned)
    for name in INPUTS:
        shutil.copy(os.path.join(data, name), unplanned)
    failures += check_picture("unplanned", plot(plot_binary, unplanned), work, True, render)

    # One x step per two time steps: the goal position is out of reach. The folder's name, which
    # the title shows, needs escaping.
    slow = os.path.join(work, "slow & <steps>")
    os.makedirs(slow)
    moves = ["2;1;0;0;0", "2;1;1;0;0", "2;1;-1;0;0"] + [f"2;1;0;{v};{v}" for v in range(1, 5)]
    files = {
        "moves.txt": "\n".join(moves) + "\n",
        "velocities.txt": "2\n4\n6\n8\n10\n",
        "obstacles.txt": "N:1\n400;40;48\n",
        "collision_paths.txt": chunk(2, 1, 0) + chunk(2, 1, 1) + chunk(2, 1, -1)
        + chunk(2, 1, 0) * 4,
    }
    for name, text in files.items():
        with open(os.path.join(slow, name), "w") as out:
            out.write(text)
    failures += check_picture("slow", plot(plot_binary, slow), work, False, render)

    for failure in failures:
        print(failure)
    if failures:
        print("render check: FAILED")
        return 1
    if not render:
        print("render check: XML well-formed; rendering skipped, rsvg-convert is missing")
        return SKIPPED
    print("render check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

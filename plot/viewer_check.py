#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Opens stplan-plot's HTML viewer in a real browser (headless Chromium) and checks what it shows.

For the bundled data and for a generated folder where every move from the start is blocked:
the page is written (size and time printed), the data embedded in it is read back and held
against the planner's own run (path, verdict) and against the obstacles (occupied cells at a
few times); then Chromium opens the page from disk at #t=1, #t=15 and #t=50 (printed units,
the page's default: time cells 4, 60 and 200), the slider and the drawing must stand on that
time cell, the screenshots must not be blank and must differ between times, the page must log
nothing to its console and flag no error in its DOM, and a failed plan's reason must be in the
page's text.
A third folder, standing cars in every lane, shows the probe test's path through a car (the
audit's colliding step, the red marks at t 10) and, planned with --collision=full, a road that
is closed, with its reason. Driven over the DevTools pipe, the wheel, a drag and the keys zoom
and pan the views, 0 and the reset button restore them, and far enough in the top view keeps
discs round; the blocked start shows its probes; the shared cells appear only on request; a
page in collision cells takes its address in cells; an imported folder draws its vehicles.

Usage: viewer_check.py PLOT_BINARY PLANNER_BINARY GEN_BINARY DATA_FOLDER WORK_FOLDER
Exit status 0 when every check passes, 1 when one fails, 77 when Chromium is missing outside
CI (in CI, env CI set, its absence fails).
"""

import base64
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_check import decode_png  # noqa: E402  (the PNG reader of the SVG's check)
from browser_session import BrowserSession  # noqa: E402

SKIPPED = 77
INPUTS = ("moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt")
TIMES = (1, 15, 50)  # printed units: time cells 4, 60 and 200
CELLS_PER_PRINTED_T = 4
WINDOW = (1400, 900)
MAX_PAGE_BYTES = 2_000_000
HIT_COLOUR = (255, 32, 32)  # a swept point on an occupied cell
NODE_LINE = re.compile(r"Node: \(x: (-?\d+), y: (-?\d+), t: (-?\d+), v: (-?\d+)\)")


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def browser(chromium, work, url, *mode):
    """Runs headless Chromium on url with a fresh profile; returns (stdout, stderr)."""
    profile = os.path.join(work, "profile-%d" % time.monotonic_ns())
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + profile,
               "--enable-logging=stderr", "--v=0", "--window-size=%d,%d" % WINDOW, *mode, url]
    if os.geteuid() == 0:  # Chromium refuses to run as root inside its sandbox
        command.insert(1, "--no-sandbox")
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    shutil.rmtree(profile, ignore_errors=True)
    return run.stdout, run.stderr


def console_lines(log, page):
    return [line for line in log.splitlines() if ":CONSOLE" in line and page in line]


def embedded_data(html):
    match = re.search(r'<script type="application/json" id="scene-data">(.*?)</script>', html,
                      re.S)
    assert match, "no scene data in the page"
    return json.loads(match.group(1))


def layer_cells(data, t):
    """The occupied cells (x, y) of time cell t, decoded from the page's runs."""
    raw = base64.b64decode(data["occupancy"][t])
    values = [raw[i] | raw[i + 1] << 8 for i in range(0, len(raw), 2)]
    cells = set()
    for i in range(0, len(values), 3):
        y, x, length = values[i:i + 3]
        cells.update((x + k, y) for k in range(length))
    return cells


def read_obstacles(folder):
    with open(os.path.join(folder, "obstacles.txt")) as text:
        lines = text.read().split()
    return [tuple(int(v) for v in line.split(";")) for line in lines[1:]]


def check_data(name, data, folder, planner_out):
    """The page's data against the planner's console report and the obstacle list."""
    failures = []
    printed = [tuple(int(v) for v in m.groups()) for m in NODE_LINE.finditer(planner_out)]
    # The planner prints the path twice over (console, then the rule line); goal first.
    report = planner_out.split("---------------------")[0]
    reported = [tuple(int(v) for v in m.groups()) for m in NODE_LINE.finditer(report)]
    page_path = [tuple(node["printed"]) for node in reversed(data["path"])]
    if page_path != reported:
        failures.append(f"{name}: page path {page_path} is not the planner's {reported}")
    if printed and printed[:len(reported)] != reported:
        failures.append(f"{name}: cannot read the planner's path")
    verdict = "Success!" if "\nSuccess!" in planner_out else "Failure!"
    if data["planner_prints"] != verdict:
        failures.append(f"{name}: page says {data['planner_prints']}, the planner {verdict}")
    if data["goal_state_reached"] != (verdict == "Success!"):
        failures.append(f"{name}: goal_state_reached disagrees with {verdict}")
    for node, nxt in zip(data["path"], data["path"][1:]):
        move = node["move"]
        if move is None or [move[2], move[3], move[4], move[5]] != [
                nxt["lattice"][2] - node["lattice"][2], nxt["lattice"][0] - node["lattice"][0],
                nxt["lattice"][1] - node["lattice"][1], nxt["lattice"][3]]:
            failures.append(f"{name}: move {move} does not join {node['lattice']} to "
                            f"{nxt['lattice']}")

    # Occupancy: every obstacle's centre is occupied at its time, and every occupied cell lies
    # on a disc of an obstacle of that time (or is a cell the encoding shares, held there).
    radius = data["disc_radius_cells"]
    obstacles = read_obstacles(folder)
    shared = {(s[3], s[4], s[5]) for s in data["shared_cells"]}
    for t in (CELLS_PER_PRINTED_T * t for t in TIMES):
        cells = layer_cells(data, t)
        here = [(x, y) for x, y, ot in obstacles if ot == t]
        for x, y in here:
            if 0 <= x < 2000 and 0 <= y < 100 and (x, y) not in cells:
                failures.append(f"{name}: obstacle centre ({x}, {y}) free at t {t}")
        stray = [c for c in cells if (c[0], c[1], t) not in shared and not any(
            math.hypot(c[0] - x, c[1] - y) <= radius + 2 for x, y in here)]
        if stray:
            failures.append(f"{name}: {len(stray)} occupied cells at t {t} off every disc, "
                            f"e.g. {stray[:3]}")
        if here and len(cells) < 0.5 * math.pi * radius * radius:
            failures.append(f"{name}: only {len(cells)} occupied cells at t {t}")
        if not here and cells - {(x, y) for x, y, st in shared if st == t}:
            failures.append(f"{name}: cells occupied at t {t} without an obstacle")
    return failures


def check_pictures(name, shots):
    failures = []
    pixels = {}
    for t, png in shots.items():
        width, height, rows = decode_png(png)
        if (width, height) != WINDOW:
            failures.append(f"{name} t {t}: screenshot is {width}x{height}")
            continue
        colours = {}
        for row in rows:
            for colour in row:
                colours[colour] = colours.get(colour, 0) + 1
        painted = width * height - colours.get((255, 255, 255), 0)
        if painted < width * height // 6 or len(colours) < 50:
            failures.append(f"{name} t {t}: looks blank ({painted} painted pixels, "
                            f"{len(colours)} colours)")
        pixels[t] = rows
        hits = sum(1 for row in rows for colour in row[:1040] if colour == HIT_COLOUR)
        if name == "bundled" and hits:
            failures.append(f"{name} t {t}: {hits} pixels mark swept points on occupied cells")
    times = sorted(pixels)
    for a, b in zip(times, times[1:]):
        differing = sum(1 for ra, rb in zip(pixels[a], pixels[b])
                        for ca, cb in zip(ra, rb) if ca != cb)
        if differing < 500:
            failures.append(f"{name}: screenshots at t {a} and t {b} differ in {differing} pixels")
    return failures


def check_page(name, chromium, page, work, reason, nodes):
    failures = []
    url = "file://" + os.path.abspath(page)
    shots = {}
    for t in TIMES:
        png = os.path.join(work, f"{name}-t{t}.png")
        dom, log = browser(chromium, work, f"{url}#t={t}", "--screenshot=" + png, "--dump-dom")
        if not os.path.exists(png):
            failures.append(f"{name} t {t}: no screenshot: {log[-500:]}")
            continue
        with open(png, "rb") as image:
            shots[t] = image.read()
        failures += [f"{name} t {t}: console: {line}" for line in console_lines(log, page)]
        if 'data-viewer-ready="true"' not in dom:
            failures.append(f"{name} t {t}: the viewer did not finish drawing")
        cells = CELLS_PER_PRINTED_T * t
        if f'data-viewer-t="{cells}"' not in dom or f'data-slider-t="{cells}"' not in dom:
            failures.append(f"{name} t {t}: the page did not take #t={t} from its address "
                            f"to time cell {cells} on the slider and in the drawing")
        if f'data-time-label="t {t}' not in dom:
            failures.append(f"{name} t {t}: the time is not shown as 't {t}'")
        if "data-viewer-error" in dom:
            failures.append(f"{name} t {t}: the page flags an error")
        text = re.sub(r"<script.*?</script>", "", dom, flags=re.S)
        if reason and reason not in text:
            failures.append(f"{name} t {t}: the reason '{reason}' is not in the page's text")
    if nodes:
        # A shared view of one node and one lane: the panel shows the move the node takes.
        dom, log = browser(chromium, work, f"{url}#t=15&node=2&lane=1", "--dump-dom")
        if "Space-time view: x against t (lane 1)" not in dom:
            failures.append(f"{name}: #lane=1 does not show lane 1 in the space-time view")
        failures += [f"{name} node: console: {line}" for line in console_lines(log, page)]
        details = re.search(r'<div id="details">(.*?)</div>', dom, re.S)
        wanted = ["Node 2 of %d (selected)" % nodes, "lasts ", "(dt ", "speed ", "(class ",
                  "<b>audit</b> free: all "]
        if not details or not all(w in details.group(1) for w in wanted):
            failures.append(f"{name}: #node=2 shows {details.group(1) if details else None}")
        # Table positions and node indices only when asked for.
        if details and ("table position" in details.group(1) or "(node " in details.group(1)):
            failures.append(f"{name}: #node=2 shows internal indices: {details.group(1)}")
    return failures + check_pictures(name, shots)


def extent(session, view):
    return [int(v) for v in session.evaluate(f"document.body.dataset.{view}Extent").split()]


def check_zoom(chromium, work, page):
    """The wheel, a drag and + zoom and pan both views; 0 and the reset button restore them."""
    failures = []
    with BrowserSession(chromium, work, "file://" + page + "#t=15") as session:
        whole = {view: extent(session, view) for view in ("top", "spaceTime")}
        x, y = session.centre_of("#top-view")
        for _ in range(3):
            session.wheel(x, y, -120)
        zoomed = extent(session, "top")
        if not zoomed[1] - zoomed[0] < (whole["top"][1] - whole["top"][0]) * 0.6:
            failures.append(f"zoom: the wheel left the top view at {zoomed} (whole {whole['top']})")
        if "&zoom=" not in session.evaluate("location.hash"):
            failures.append("zoom: the address does not keep the zoomed view")
        session.drag(x, y, 150, 0)
        panned = extent(session, "top")
        if not panned[0] < zoomed[0] or panned[1] - panned[0] != zoomed[1] - zoomed[0]:
            failures.append(f"zoom: a drag moved {zoomed} to {panned}")
        session.key("0")
        if extent(session, "top") != whole["top"]:
            failures.append(f"zoom: 0 left the top view at {extent(session, 'top')}")
        # Far in, a disc is as wide as it is tall.
        for _ in range(10):
            session.key("+")
        aspect = session.evaluate("document.body.dataset.topAspect")
        if aspect != "1.000":
            failures.append(f"zoom: pixels per cell across over up is {aspect} when zoomed in")
        if extent(session, "spaceTime") == whole["spaceTime"]:
            failures.append("zoom: + did not zoom the space-time view")
        session.evaluate("document.getElementById('reset-zoom').click()")
        for view in ("top", "spaceTime"):
            if extent(session, view) != whole[view]:
                failures.append(f"zoom: the reset button left the {view} view at "
                                f"{extent(session, view)}")
        if session.evaluate("document.body.dataset.viewerError"):
            failures.append("zoom: the page flags an error")
    return failures


def check_shared(chromium, work, page):
    """The cells the encoding shares are drawn only once asked for."""
    with open(page, encoding="utf-8") as text:
        shared = embedded_data(text.read())["shared_cells"]
    if not shared:
        return ["shared: the bundled data should paint shared cells"]
    t = shared[0][5]
    failures = []
    with BrowserSession(chromium, work, f"file://{page}#t={t / CELLS_PER_PRINTED_T:g}") as session:
        if session.evaluate("document.body.dataset.sharedDrawn") != "0":
            failures.append("shared: cells drawn before they were asked for")
        session.evaluate("document.getElementById('show-shared').click()")
        drawn = int(session.evaluate("document.body.dataset.sharedDrawn"))
        wanted = sum(1 for s in shared if s[5] == t)
        if drawn != wanted:
            failures.append(f"shared: {drawn} cells drawn at time cell {t}, {wanted} held there")
    return failures


def check_probes(chromium, work, page):
    """With every move from the start blocked, the start's probes are drawn at their times."""
    with open(page, encoding="utf-8") as text:
        data = embedded_data(text.read())
    probes = data["start_probes"]
    failures = []
    if not probes or any(len(p) < 8 for p in probes):
        return [f"probes: the blocked start carries no probes ({len(probes)} moves)"]
    first_t = probes[0][7]
    expected = sum(1 for p in probes for i in range(5, len(p), 3) if p[i + 2] == first_t)
    with BrowserSession(chromium, work,
                        f"file://{page}#t={first_t / CELLS_PER_PRINTED_T:g}") as session:
        drawn = int(session.evaluate("document.body.dataset.probesDrawn"))
        if drawn != expected:
            failures.append(f"probes: {drawn} drawn at time cell {first_t}, {expected} there")
    return failures


def check_cells_unit(chromium, work, plot_binary, folder):
    """A page in collision cells reads and shows its time in cells."""
    page = os.path.join(work, "cells.html")
    write_page(plot_binary, folder, page, "--units=cells")
    failures = []
    with BrowserSession(chromium, work, "file://" + page + "#t=60") as session:
        state = session.evaluate("[document.body.dataset.viewerT, document.body.dataset.sliderT, "
                                 "document.body.dataset.timeLabel]")
        if state[:2] != ["60", "60"] or not state[2].startswith("t 60 cells"):
            failures.append(f"cells: #t=60 shows {state}")
        session.key("ArrowRight")
        if session.evaluate("location.hash") != "#t=61":
            failures.append(f"cells: a step writes {session.evaluate('location.hash')}")
    return failures


IMPORT_JSON = {
    "frame": {"origin": [100.0, 50.0], "heading": 0.1, "cell_m": [0.25, 0.2],
              "time_origin_s": 12.5, "cell_s": 0.05},
    "source": {"format": "sumo", "file": "fcd.xml", "version": "1.15"},
    "ego": {"id": "ego"},
    "vehicles": [
        {"id": "car <7>", "kind": "dynamic", "length_m": 4.5, "width_m": 1.8,
         "states": [{"t": t, "corners": [[600 + 2 * t, 32], [618 + 2 * t, 32],
                                         [618 + 2 * t, 48], [600 + 2 * t, 48]]}
                    for t in range(0, 241, 8)]},
        {"id": "parked", "kind": "static", "length_m": 5, "width_m": 2,
         "states": [{"t": t, "corners": [[1200, 70], [1220, 70], [1220, 90], [1200, 90]]}
                    for t in (0, 8, 16)]},
    ],
    "dropped": [],
    "counts": {"obstacles": 2, "states": 34, "discs": 34},
}


def check_imported(chromium, work, plot_binary, gen_binary):
    """An imported folder draws its vehicles at their times and speaks metres and seconds."""
    folder = os.path.join(work, "imported")
    subprocess.run([gen_binary, folder, "--vehicle=2,60,2"], capture_output=True, check=True)
    with open(os.path.join(folder, "import.json"), "w") as out:
        json.dump(IMPORT_JSON, out)
    page = os.path.join(work, "imported.html")
    write_page(plot_binary, folder, page, "--units=seconds")
    failures = []
    # Time cell 16 is 12.5 + 16 * 0.05 = 13.3 s: both vehicles have a state there.
    with BrowserSession(chromium, work, "file://" + page + "#t=13.3") as session:
        state = session.evaluate("[document.body.dataset.viewerT, document.body.dataset.vehiclesDrawn,"
                                 " document.body.dataset.timeLabel]")
        if state[0] != "16" or state[1] != "2" or not state[2].startswith("t 13.3 s"):
            failures.append(f"imported: #t=13.3 shows time cell, vehicles, label {state}")
        session.key("ArrowUp")
        if session.evaluate("document.body.dataset.vehiclesDrawn") != "1":
            failures.append("imported: the parked vehicle is drawn past its last state")
    return failures


def write_page(plot_binary, folder, page, *options):
    started = time.monotonic()
    run = subprocess.run([plot_binary, folder, "--html", "-o", page, *options],
                         capture_output=True, text=True, check=False)
    seconds = time.monotonic() - started
    if run.returncode != 0:
        raise SystemExit(f"stplan-plot {folder} --html failed: {run.stderr}")
    size = os.path.getsize(page)
    print(f"{os.path.basename(page)}: {size} bytes, written in {seconds * 1000:.0f} ms "
          f"(the whole stplan-plot run)")
    with open(page, encoding="utf-8") as text:
        return text.read(), size


def plan(planner_binary, folder_parent):
    """Runs the planner from a working folder beside Data/; returns its standard output."""
    run_dir = os.path.join(folder_parent, "run")
    os.makedirs(run_dir, exist_ok=True)
    run = subprocess.run([planner_binary], cwd=run_dir, capture_output=True, text=True,
                         check=False)
    return run.stdout


def detector_works(chromium, work):
    """The console check sees an error of a page that makes one."""
    page = os.path.join(work, "broken.html")
    with open(page, "w") as out:
        out.write("<html><body><script>null.x;</script></body></html>\n")
    _, log = browser(chromium, work, "file://" + page, "--dump-dom")
    return bool(console_lines(log, page))


def main():
    plot_binary, planner_binary, gen_binary, data, work = sys.argv[1:6]
    chromium = find_chromium()
    if chromium is None:
        print("chromium is missing (Debian package chromium)")
        return 1 if os.environ.get("CI") else SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    if not detector_works(chromium, work):
        failures.append("the console check does not see a page's uncaught error")

    bundled = os.path.join(work, "bundled", "Data")
    os.makedirs(bundled)
    for name in INPUTS:
        shutil.copy(os.path.join(data, name), bundled)
    # Three standing cars across lanes 0 to 2 just ahead of the start.
    blocked = os.path.join(work, "blocked", "Data")
    subprocess.run([gen_binary, blocked] + [f"--vehicle={lane},14,0" for lane in (0, 1, 2)],
                   capture_output=True, check=True)
    cases = [("bundled", bundled, ""),
             ("blocked", blocked, "every move from the start is blocked")]
    for name, folder, reason in cases:
        planner_out = plan(planner_binary, os.path.dirname(folder))
        page = os.path.join(work, name + ".html")
        html, size = write_page(plot_binary, folder, page)
        if name == "bundled" and size > MAX_PAGE_BYTES:
            failures.append(f"{name}: the page is {size} bytes")
        data_found = embedded_data(html)
        failures += check_data(name, data_found, folder, planner_out)
        if name == "bundled" and data_found["audit"] != "path collision-free (full swept-path test)":
            failures.append(f"{name}: audit says '{data_found['audit']}'")
        if reason and reason not in data_found["reason"]:
            failures.append(f"{name}: reason is '{data_found['reason']}'")
        if "http://" in html.replace("http://www.w3.org", "") or "https://" in html:
            failures.append(f"{name}: the page names a network address")
        failures += check_page(name, chromium, page, work, reason, len(data_found["path"]))

    # Standing cars in every lane at x 40: the probe test lets the path through the one in its
    # lane, and the viewer marks the swept points that lie on its cells.
    standing = os.path.join(work, "standing", "Data")
    subprocess.run([gen_binary, standing] + [f"--vehicle={lane},40,0" for lane in range(6)],
                   capture_output=True, check=True)
    page = os.path.join(work, "standing.html")
    html, _ = write_page(plot_binary, standing, page)
    data_found = embedded_data(html)
    if not data_found["audit"].startswith("path collides at ") or not any(
            node["audit"] and node["audit"]["collides"] for node in data_found["path"]):
        failures.append(f"standing: the audit finds no colliding step ({data_found['audit']})")
    # With the full collision test the cars close the road: no path, and the page says why and
    # which test ran.
    full_html, _ = write_page(plot_binary, standing, os.path.join(work, "standing-full.html"),
                              "--collision=full")
    full = embedded_data(full_html)
    if full["mode"] != "full" or full["path"] or not full["reason"].startswith(
            "the goal position (x 160, y 4) is never reached while "):
        failures.append(f"standing, full test: mode {full['mode']}, {len(full['path'])} nodes, "
                        f"reason '{full['reason']}'")
    full_page = os.path.join(work, "standing-full.html")
    dom, log = browser(chromium, work, "file://" + full_page + "#t=15", "--dump-dom")
    failures += [f"standing, full: console: {line}" for line in console_lines(log, full_page)]
    if ('data-viewer-ready="true"' not in dom or "collision test: full" not in dom or
            "is never reached while" not in re.sub(r"<script.*?</script>", "", dom, flags=re.S)):
        failures.append("standing, full: the page did not draw, or lacks the test or the reason")
    png = os.path.join(work, "standing-t10.png")
    _, log = browser(chromium, work, "file://" + page + "#t=10", "--screenshot=" + png)
    failures += [f"standing: console: {line}" for line in console_lines(log, page)]
    with open(png, "rb") as image:
        _, _, rows = decode_png(image.read())
    # The views lie left of x 1040; the legend's swatch of the same colour lies beside them.
    marked = sum(1 for row in rows for colour in row[:1040] if colour == HIT_COLOUR)
    if marked < 20:
        failures.append(f"standing: {marked} pixels mark swept points on occupied cells at t 10")

    failures += check_zoom(chromium, work, os.path.join(work, "bundled.html"))
    failures += check_shared(chromium, work, os.path.join(work, "bundled.html"))
    failures += check_probes(chromium, work, os.path.join(work, "blocked.html"))
    failures += check_cells_unit(chromium, work, plot_binary, bundled)
    failures += check_imported(chromium, work, plot_binary, gen_binary)

    for failure in failures:
        print(failure)
    print("viewer check: " + ("FAILED" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

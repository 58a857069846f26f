#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks an imported folder against its source, without the importer's code.

coverage SOURCE FORMAT FOLDER [ROUTES] [EGO]
    Samples every vehicle's rectangle (every pose a set-based state allows) at every time layer
    0..240 in the source frame, maps the samples with import.json's frame, and finds each sample
    that falls inside the map within the disc radius of a disc of obstacles.txt at its layer.
clearance SOURCE FORMAT FOLDER [ROUTES] [EGO]
    Places every swept point of the planned path (final_path.txt, moves.txt,
    collision_paths.txt) back in the source frame and checks that none lies inside any vehicle's
    rectangle at its time.
"""
import json
import math
import sys
import xml.etree.ElementTree as ET

RADIUS = 13.017082
MAP_X, MAP_Y, MAP_T = 2000, 100, 240


def number(node, tag):
    return float(node.find(tag).text)


def interval(node):
    exact = node.find("exact")
    if exact is not None:
        v = float(exact.text)
        return v, v
    return number(node, "intervalStart"), number(node, "intervalEnd")


def region_samples(position):
    """Points of a position region: its corners, edges' midpoints and centre."""
    point = position.find("point")
    if point is not None:
        return [(number(point, "x"), number(point, "y"))], (number(point, "x"), number(point, "y")), 0.0
    rect = position.find("rectangle")
    if rect is not None:
        l, w = number(rect, "length") / 2, number(rect, "width") / 2
        o = float(rect.find("orientation").text) if rect.find("orientation") is not None else 0.0
        c = rect.find("center")
        cx, cy = number(c, "x"), number(c, "y")
        pts = []
        for a in (-1, -0.5, 0, 0.5, 1):
            for b in (-1, -0.5, 0, 0.5, 1):
                pts.append((cx + a * l * math.cos(o) - b * w * math.sin(o),
                            cy + a * l * math.sin(o) + b * w * math.cos(o)))
        return pts, (cx, cy), math.hypot(l, w)
    circle = position.find("circle")
    r = number(circle, "radius")
    c = circle.find("center")
    cx, cy = (number(c, "x"), number(c, "y")) if c is not None else (0.0, 0.0)
    pts = [(cx, cy)] + [(cx + r * math.cos(k * math.pi / 8), cy + r * math.sin(k * math.pi / 8))
                        for k in range(16)]
    return pts, (cx, cy), r


class Vehicle:
    def __init__(self, vid, length, width, static=False, offset=(0.0, 0.0), turn=0.0):
        self.id, self.length, self.width, self.static = vid, length, width, static
        self.offset, self.turn = offset, turn
        # (t_lo, t_hi, centre samples, (cx, cy), radius, heading lo, heading hi, occupancy):
        # occupancy is None for the vehicle's own rectangle, else the shapes it occupies
        self.states = []

    def shapes(self, tau):
        """The shapes the vehicle occupies at time tau, in every pose it may have:
        ("rect", cx, cy, heading, half length, half width) or ("circle", cx, cy, r)."""
        eps = 1e-9
        if not self.states:
            return []
        if self.static:
            return [self.rectangle(p) for p in self.expand(self.states[0])]
        if tau < self.states[0][0] - eps or tau > self.states[-1][1] + eps:
            return []
        for i, s in enumerate(self.states):
            if s[0] - eps <= tau <= s[1] + eps:
                if s[7] is not None:
                    return s[7]
                return [self.rectangle(p) for p in self.expand(s)]
            if tau < s[0]:
                p = self.states[i - 1]
                u = (tau - p[1]) / (s[0] - p[1])
                if p[7] is not None or s[7] is not None:
                    # Between occupancies (single rectangles) or an occupancy and the vehicle's
                    # exact pose: each rectangle's centre, heading and size in proportion.
                    a = p[7][0] if p[7] is not None else self.rectangle((p[3][0], p[3][1], p[5]))
                    b = s[7][0] if s[7] is not None else self.rectangle((s[3][0], s[3][1], s[5]))
                    dh = math.atan2(math.sin(b[3] - a[3]), math.cos(b[3] - a[3]))
                    return [("rect", a[1] + u * (b[1] - a[1]), a[2] + u * (b[2] - a[2]), a[3] + u * dh,
                             a[4] + u * (b[4] - a[4]), a[5] + u * (b[5] - a[5]))]
                u = (tau - p[1]) / (s[0] - p[1])
                cx = p[3][0] + u * (s[3][0] - p[3][0])
                cy = p[3][1] + u * (s[3][1] - p[3][1])
                hp, hs = (p[5] + p[6]) / 2, (s[5] + s[6]) / 2
                dh = math.atan2(math.sin(hs - hp), math.cos(hs - hp))
                h = hp + u * dh
                spread = (p[6] - p[5]) / 2 + u * ((s[6] - s[5]) / 2 - (p[6] - p[5]) / 2)
                r = p[4] + u * (s[4] - p[4])
                pts = [(cx, cy)] + [(cx + r * math.cos(k * math.pi / 4), cy + r * math.sin(k * math.pi / 4))
                                    for k in range(8)] if r > 0 else [(cx, cy)]
                return [self.rectangle((x, y, hh)) for x, y in pts for hh in {h - spread, h, h + spread}]
        return []

    def expand(self, s):
        lo, hi = s[5], s[6]
        headings = [lo + (hi - lo) * k / 8 for k in range(9)] if hi > lo else [lo]
        return [(x, y, h) for x, y in s[2] for h in headings]

    def rectangle(self, pose):
        x, y, h = pose
        c, s = math.cos(h), math.sin(h)
        ox, oy = self.offset
        return ("rect", x + ox * c - oy * s, y + ox * s + oy * c, h + self.turn, self.length / 2, self.width / 2)


def read_commonroad(path):
    root = ET.parse(path).getroot()
    step = float(root.get("timeStepSize"))
    vehicles = []
    for node in root:
        if node.tag not in ("obstacle", "dynamicObstacle", "staticObstacle"):
            continue
        static = node.tag == "staticObstacle" or (node.tag == "obstacle" and node.findtext("role") == "static")
        rect = node.find("shape/rectangle")
        offset, turn = (0.0, 0.0), 0.0
        if rect.find("center") is not None:
            offset = (number(rect.find("center"), "x"), number(rect.find("center"), "y"))
        if rect.find("orientation") is not None:
            turn = float(rect.find("orientation").text)
        v = Vehicle(node.get("id"), number(rect, "length"), number(rect, "width"), static, offset, turn)
        states = [node.find("initialState")] + ([] if static else list(node.findall("trajectory/state")))
        for s in states:
            pts, centre, r = region_samples(s.find("position"))
            t_lo, t_hi = interval(s.find("time"))
            h_lo, h_hi = interval(s.find("orientation"))
            v.states.append((t_lo * step, t_hi * step, pts, centre, r, h_lo, h_hi, None))
        for o in ([] if static else node.findall("occupancySet/occupancy")):
            t_lo, t_hi = interval(o.find("time"))
            shapes = []
            for part in o.find("shape"):
                if part.tag == "rectangle":
                    c = part.find("center")
                    h = float(part.find("orientation").text) if part.find("orientation") is not None else 0.0
                    shapes.append(("rect", number(c, "x"), number(c, "y"), h,
                                   number(part, "length") / 2, number(part, "width") / 2))
                elif part.tag == "circle":
                    c = part.find("center")
                    shapes.append(("circle", number(c, "x"), number(c, "y"), number(part, "radius")))
                else:
                    raise SystemExit(f"occupancy part {part.tag} is not checked here")
            v.states.append((t_lo * step, t_hi * step, None, None, 0.0, 0.0, 0.0, shapes))
        vehicles.append(v)
    return vehicles


def read_sumo(path, routes, ego):
    sizes = {}
    if routes:
        for t in ET.parse(routes).getroot().iter("vType"):
            sizes[t.get("id")] = (float(t.get("length", 5.0)), float(t.get("width", 1.8)))
    vehicles = {}
    for step in ET.parse(path).getroot().iter("timestep"):
        tau = float(step.get("time"))
        for n in step.iter("vehicle"):
            if n.get("id") == ego:
                continue
            length, width = sizes.get(n.get("type"), (5.0, 1.8))
            h = math.radians(90.0 - float(n.get("angle")))
            # The front bumper's centre, moved back half a length to the rectangle's centre.
            cx = float(n.get("x")) - length / 2 * math.cos(h)
            cy = float(n.get("y")) - length / 2 * math.sin(h)
            v = vehicles.setdefault(n.get("id"), Vehicle(n.get("id"), length, width))
            v.states.append((tau, tau, [(cx, cy)], (cx, cy), 0.0, h, h, None))
    return list(vehicles.values())


def load(argv):
    source, fmt, folder = argv[0], argv[1], argv[2].rstrip("/")
    routes = argv[3] if len(argv) > 3 and argv[3] else None
    ego = argv[4] if len(argv) > 4 else None
    vehicles = read_commonroad(source) if fmt == "commonroad" else read_sumo(source, routes, ego)
    frame = json.load(open(folder + "/import.json"))["frame"]
    return vehicles, frame, folder


def to_cells(frame, x, y):
    x0, y0 = frame["origin"]
    h = frame["heading"]
    mx, my = frame["cell_m"]
    dx, dy = x - x0, y - y0
    return (dx * math.cos(h) + dy * math.sin(h)) / mx, (-dx * math.sin(h) + dy * math.cos(h)) / my


def from_cells(frame, x, y):
    x0, y0 = frame["origin"]
    h = frame["heading"]
    mx, my = frame["cell_m"]
    return (x0 + x * mx * math.cos(h) - y * my * math.sin(h),
            y0 + x * mx * math.sin(h) + y * my * math.cos(h))


def shape_samples(shape, n_along=9, n_across=5):
    if shape[0] == "circle":
        _, cx, cy, r = shape
        yield cx, cy
        for k in range(16):
            yield cx + r * math.cos(k * math.pi / 8), cy + r * math.sin(k * math.pi / 8)
        return
    _, cx, cy, h, hl, hw = shape
    c, s = math.cos(h), math.sin(h)
    for i in range(n_along):
        a = -hl + 2 * hl * i / (n_along - 1)
        for j in range(n_across):
            b = -hw + 2 * hw * j / (n_across - 1)
            yield cx + a * c - b * s, cy + a * s + b * c


def coverage(argv):
    vehicles, frame, folder = load(argv)
    lines = open(folder + "/obstacles.txt").read().split()
    buckets = {}
    for line in lines[1:]:
        x, y, t = (int(v) for v in line.split(";"))
        buckets.setdefault((t, x // 16, y // 16), []).append((x, y))
    samples = outside = uncovered = 0
    for v in vehicles:
        for t in range(MAP_T + 1):
            tau = frame["time_origin_s"] + t * frame["cell_s"]
            for shape in v.shapes(tau):
                for x, y in shape_samples(shape):
                    cx, cy = to_cells(frame, x, y)
                    if not (0 <= cx <= MAP_X and 0 <= cy <= MAP_Y):
                        outside += 1
                        continue
                    samples += 1
                    found = False
                    for bx in range(int(cx // 16) - 1, int(cx // 16) + 2):
                        for by in range(int(cy // 16) - 1, int(cy // 16) + 2):
                            for dx, dy in buckets.get((t, bx, by), ()):
                                if (dx - cx) ** 2 + (dy - cy) ** 2 <= RADIUS * RADIUS:
                                    found = True
                                    break
                            if found:
                                break
                        if found:
                            break
                    if not found:
                        uncovered += 1
                        if uncovered <= 5:
                            print(f"vehicle {v.id} t {t}: ({cx:.2f}, {cy:.2f}) is covered by no disc")
    print(f"{samples} samples on the map, {outside} off it, {uncovered} uncovered")
    return 0 if uncovered == 0 and samples > 0 else 1


def inside(shape, x, y):
    if shape[0] == "circle":
        return math.hypot(x - shape[1], y - shape[2]) < shape[3]
    _, cx, cy, h, hl, hw = shape
    a = (x - cx) * math.cos(h) + (y - cy) * math.sin(h)
    b = -(x - cx) * math.sin(h) + (y - cy) * math.cos(h)
    return abs(a) < hl and abs(b) < hw


def read_path(folder):
    """The path's nodes as lattice (x, y, t, class), start first, and each move's points."""
    speeds = [int(v) for v in open(folder + "/velocities.txt").read().split()[:5]]
    moves = [tuple(int(v) for v in l.split(";")) for l in open(folder + "/moves.txt").read().split()]
    words = open(folder + "/collision_paths.txt").read().split()
    points, k = [], 0
    for _ in moves:
        n = int(words[k])
        points.append([tuple(int(v) for v in w.split(";")) for w in words[k + 1:k + 1 + n]])
        k += 1 + n
    nodes = []
    for line in open(folder + "/final_path.txt"):
        if line.startswith("Node:"):
            f = line.replace("(", " ").replace(")", " ").replace(",", " ").split()
            x, y, t, v = int(f[2]) // 8, int(f[4]) // 2, int(f[6]) // 2, int(f[8])
            nodes.append((x, y, t, v))
    nodes.reverse()
    # A node's class: the one of its printed speed that the step into it is a move to.
    classes = [speeds.index(nodes[0][3])]
    for a, b in zip(nodes, nodes[1:]):
        for vf in [c for c in range(5) if speeds[c] == b[3]]:
            key = (b[2] - a[2], b[0] - a[0], b[1] - a[1], classes[-1], vf)
            if key in moves:
                classes.append(vf)
                break
        else:
            raise SystemExit(f"no move from {a} to {b}")
    swept = []
    for (a, b), ca, cb in zip(zip(nodes, nodes[1:]), classes, classes[1:]):
        m = moves.index((b[2] - a[2], b[0] - a[0], b[1] - a[1], ca, cb))
        swept += [(a[0] * 80 + px, a[1] * 20 + py, a[2] * 8 + pt) for px, py, pt in points[m]]
    return swept


def clearance(argv):
    vehicles, frame, folder = load(argv)
    swept = read_path(folder)
    hits = 0
    for x, y, t in swept:
        sx, sy = from_cells(frame, x, y)
        tau = frame["time_origin_s"] + t * frame["cell_s"]
        for v in vehicles:
            for shape in v.shapes(tau):
                if inside(shape, sx, sy):
                    hits += 1
                    if hits <= 5:
                        print(f"swept point ({x}, {y}, {t}) lies inside vehicle {v.id}")
    # The exported rows (when exported): each the mean of its time cell's swept points, in metres.
    rows = 0
    try:
        csv = open(folder + "/trajectory.csv").read().split()[1:]
    except OSError:
        csv = []
    by_time = {}
    for x, y, t in swept:
        by_time.setdefault(t, []).append((x, y))
    times = sorted(by_time)
    for line, t in zip(csv, times):
        tau, ex, ey, _ = (float(v) for v in line.split(","))
        mx = sum(p[0] for p in by_time[t]) / len(by_time[t])
        my = sum(p[1] for p in by_time[t]) / len(by_time[t])
        sx, sy = from_cells(frame, mx, my)
        if abs(tau - (frame["time_origin_s"] + t * frame["cell_s"])) > 1e-4 or math.hypot(sx - ex, sy - ey) > 2e-3:
            hits += 1
            print(f"row {line} is not the mean of the swept points at time cell {t}")
        for v in vehicles:
            for shape in v.shapes(tau):
                if inside(shape, ex, ey):
                    hits += 1
                    print(f"exported row {line} lies inside vehicle {v.id}")
        rows += 1
    if csv and len(csv) != len(times):
        hits += 1
        print(f"{len(csv)} exported rows for {len(times)} time cells")
    print(f"{len(swept)} swept points, {rows} exported rows, {hits} inside a vehicle")
    return 0 if hits == 0 and swept else 1


if __name__ == "__main__":
    sys.exit({"coverage": coverage, "clearance": clearance}[sys.argv[1]](sys.argv[2:]))

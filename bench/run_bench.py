#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whole-run benchmark: builds the planner and its reference twin, generates scenarios of four
sizes, a dense one and an empty one with stplan-gen, runs both planners on each several times,
in the probe mode and in the full swept-path mode, checks that the builds print the same bytes,
and prints a table of median wall time, peak memory and the search's work counters.

    python3 bench/run_bench.py [--build DIR] [--runs N] [--markdown]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Traffic on every scenario, a busy road: seven vehicles in the six lanes, two of them driving
# against the direction of travel, and two pedestrians crossing.
TRAFFIC = ["--vehicle=0,40,4", "--vehicle=1,20,3", "--vehicle=1,120,3", "--vehicle=2,100,2",
           "--vehicle=3,150,-4", "--vehicle=4,60,5", "--vehicle=5,120,-3",
           "--pedestrian=120,10,1", "--pedestrian=60,20,-1"]

# Vehicle models for the four sizes: about 20, 200 and 499 moves per class, with swept paths of
# about 40, 120, 250 and 640 points (1 + footprint * 8 * dt points a move).
SIZES = [
    ("small", ["--max-dt=2", "--class-change=2", "--lane-change=1", "--max-moves=20"]),
    ("medium", ["--max-dt=5", "--class-change=4", "--lane-change=4", "--footprint=5",
                "--max-moves=200"]),
    ("large", ["--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5",
               "--footprint=5"]),
    # The largest swept paths (about 15.9 MB), a scene of 27,000 random discs and an empty road.
    ("max", ["--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5",
             "--footprint=13"]),
    ("dense", ["--max-dt=2", "--class-change=2", "--lane-change=1", "--max-moves=20"]),
    ("empty", ["--max-dt=2", "--class-change=2", "--lane-change=1", "--max-moves=20"]),
]

# The obstacles of each scenario: the busy road, or random discs (the generator writes at most
# 20,000 at a time, so the dense scene joins two sets of 13,500), or none.
OBSTACLES = {"dense": [["--random=13500", "--seed=1"], ["--random=13500", "--seed=2"]],
             "empty": [["--empty-road"]]}


def write_scenario(gen, name, model, data):
    """Writes the scenario's four files into data with stplan-gen."""
    sets = OBSTACLES.get(name, [TRAFFIC])
    subprocess.run([gen] + model + sets[0] + [data], check=True, stdout=subprocess.DEVNULL)
    if len(sets) == 1:
        return
    lines = []
    with tempfile.TemporaryDirectory() as more:
        for options in sets:
            subprocess.run([gen] + model + options + [more], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(more, "obstacles.txt")) as f:
                lines += f.read().split("\n")[1:]
    lines = [line for line in lines if line.strip()]
    with open(os.path.join(data, "obstacles.txt"), "w") as f:
        f.write("N:%d\n" % len(lines) + "\n".join(lines) + "\n")


def build(build_dir):
    subprocess.run(["cmake", "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j8", "--target", "stplan", "stplan-reference",
                    "stplan-counters", "stplan-counters-reference", "stplan-gen",
                    "stplan-run-measured"],
                   check=True, stdout=subprocess.DEVNULL)


def scenario_facts(data):
    """Moves per class, mean points per swept path and the input's size in bytes."""
    per_class = [0] * 5
    with open(os.path.join(data, "moves.txt")) as f:
        for line in f:
            if line.strip():
                per_class[int(line.split(";")[3])] += 1
    counts = []
    with open(os.path.join(data, "collision_paths.txt")) as f:
        lines = f.read().split()
    i = 0
    while i < len(lines):
        n = int(lines[i], 0)
        counts.append(n)
        i += n + 1
    size = sum(os.path.getsize(os.path.join(data, name))
               for name in ("moves.txt", "velocities.txt", "obstacles.txt",
                            "collision_paths.txt"))
    return per_class, statistics.mean(counts), size


def run_once(launcher, command, work):
    """Wall time in seconds, peak resident memory in KiB, and the console output."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile(mode="r") as result:
        process = subprocess.run([launcher, result.name] + command, cwd=work, stdout=out,
                                 stderr=subprocess.DEVNULL)
        if process.returncode != 0:
            sys.exit("%s failed in %s" % (" ".join(command), work))
        wall, peak = result.read().split()
        out.seek(0)
        text = out.read()
    return float(wall), int(peak), text


def without_interval(text):
    return text[:text.rfind(b"Interval: ")]


def speed_up(reference_s, fast_s):
    """A ratio of two times as the table shows it: one decimal below 10, else whole."""
    ratio = reference_s / max(fast_s, 1e-9)
    return ("%.1fx" if ratio < 10 else "%.0fx") % ratio


def counters(binary, data):
    out = subprocess.run([binary, data + "/"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build-bench"),
                        help="build folder (default: build-bench beside the sources)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each planner (default 5)")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()

    args.build = os.path.abspath(args.build)
    build(args.build)
    fast = os.path.join(args.build, "stplan")
    reference = os.path.join(args.build, "stplan-reference")
    gen = os.path.join(args.build, "tools", "stplan-gen")
    launcher = os.path.join(args.build, "bench", "stplan-run-measured")
    planners = (("fast", [fast]), ("reference", [reference]),
                ("full", [fast, "--collision=full"]),
                ("full_reference", [reference, "--collision=full"]))
    root = tempfile.mkdtemp(prefix="stplan-bench-")
    rows = []
    try:
        for name, model in SIZES:
            data = os.path.join(root, name, "Data")
            work = os.path.join(root, name, "work")
            os.makedirs(work)
            write_scenario(gen, name, model, data)
            per_class, mean_points, size = scenario_facts(data)
            timings = {kind: [] for kind, _ in planners}
            memory = {kind: 0 for kind, _ in planners}
            outputs = {}
            # The probe mode's pair first, each planner run after its reference as before, then
            # the full mode's: a run right after the full mode's reference was measured slower.
            for pair in (planners[:2], planners[2:]):
                for _, (kind, command) in ((r, p) for r in range(args.runs) for p in pair):
                    wall, peak, text = run_once(launcher, command, work)
                    timings[kind].append(wall)
                    memory[kind] = max(memory[kind], peak)
                    with open(os.path.join(data, "final_path.txt"), "rb") as f:
                        result = (without_interval(text), f.read())
                    if outputs.setdefault(kind, result) != result:
                        sys.exit("%s printed different bytes on two runs of %s" % (kind, name))
            # The two modes' cost compared on the fast planner alone, runs of the two modes
            # taking turns, so that both see the same state of a shared machine.
            turns = {"fast": [], "full": []}
            for _ in range(2 * args.runs + 1):
                for kind, command in (planners[0], planners[2]):
                    turns[kind].append(run_once(launcher, command, work)[0])
            if outputs["fast"] != outputs["reference"]:
                sys.exit("the planner and its reference build differ on the %s scenario" % name)
            if outputs["full"] != outputs["full_reference"]:
                sys.exit("the full mode and its reference build differ on the %s scenario" % name)
            # The stage times and counters: the median search time of several runs.
            fast_runs = [counters(os.path.join(args.build, "bench", "stplan-counters"), data)
                         for _ in range(args.runs)]
            ref_runs = [counters(os.path.join(args.build, "bench", "stplan-counters-reference"),
                                 data) for _ in range(args.runs)]
            fast_counts, ref_counts = fast_runs[0], ref_runs[0]
            for key in ("load_paths_s", "search_s"):
                fast_counts[key] = statistics.median(r[key] for r in fast_runs)
                ref_counts[key] = statistics.median(r[key] for r in ref_runs)
            # Each build counts its own work: the fast form skips the copies and tests that
            # cannot lead to an arrival.
            rows.append({
                "scenario": name,
                "moves": "/".join(str(n) for n in per_class),
                "points": mean_points,
                "input_mb": size / 1e6,
                "fast_s": statistics.median(timings["fast"]),
                "ref_s": statistics.median(timings["reference"]),
                "full_s": statistics.median(timings["full"]),
                "full_ref_s": statistics.median(timings["full_reference"]),
                "full_over_fast": statistics.median(
                    full / fast for fast, full in zip(turns["fast"], turns["full"])),
                "fast_mb": memory["fast"] / 1024,
                "ref_mb": memory["reference"] / 1024,
                "read_mbs": os.path.getsize(os.path.join(data, "collision_paths.txt")) / 1e6 /
                            max(fast_counts["load_paths_s"], 1e-9),
                "fast": fast_counts,
                "ref": ref_counts,
            })
    finally:
        shutil.rmtree(root)

    header = ["scenario", "moves per class", "points per path", "input MB", "reference s",
              "fast s", "speed-up", "search speed-up", "reference peak MB", "fast peak MB",
              "swept-path read MB/s", "full reference s", "full s", "full / fast",
              "nodes expanded", "moves tried", "collision tests", "reference probes",
              "fast collision tests", "fast index reads"]
    table = [[r["scenario"], r["moves"], "%.0f" % r["points"], "%.2f" % r["input_mb"],
              "%.3f" % r["ref_s"], "%.4f" % r["fast_s"], "%.1fx" % (r["ref_s"] / r["fast_s"]),
              speed_up(r["ref"]["search_s"], r["fast"]["search_s"]),
              "%.1f" % r["ref_mb"], "%.1f" % r["fast_mb"], "%.0f" % r["read_mbs"],
              "%.3f" % r["full_ref_s"], "%.4f" % r["full_s"], "%.2f" % r["full_over_fast"],
              str(r["ref"]["nodes_expanded"]), str(r["ref"]["moves_tried"]),
              str(r["ref"]["collision_tests"]), str(r["ref"]["probes"]),
              str(r["fast"]["collision_tests"]), str(r["fast"]["probes"])] for r in rows]
    if args.markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for line in table:
            print("| " + " | ".join(line) + " |")
    else:
        widths = [max(len(h), *(len(line[i]) for line in table)) for i, h in enumerate(header)]
        print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
        for line in table:
            print("  ".join(c.rjust(w) for c, w in zip(line, widths)))
    print("median of %d runs each: wall time of the whole process, and of the search alone "
          "(its tables and the loop); both builds print the same bytes, in either collision "
          "mode (full: every swept point of the new move); full / fast: median of the ratios of "
          "%d pairs of runs of the planner in the two modes, one after the other"
          % (args.runs, 2 * args.runs + 1))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Plans 200 generated road scenes in both collision modes and plots, against the number of
obstacles, the share of scenes whose goal state was reached and the time of the earliest
arrival at the goal position.

    python3 sweep.py [--scenes 200] [--seed 1] [--gen stplan-gen] [--out sweep.png]

stplan-gen writes each scene (random vehicles and pedestrians on the default vehicle model);
the moves and swept paths, the same in every scene, are loaded once into a Planner, and the
scenes' obstacles are planned on it from four threads.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import stplan  # noqa: E402


def scene_options(rng):
    """stplan-gen's options for one random scene: 1 to 16 vehicles, 0 to 3 pedestrians."""
    options = []
    for _ in range(rng.randint(1, 16)):
        speed = rng.choice([-5, -4, -3, -2, 2, 3, 4, 5])
        options.append(f"--vehicle={rng.randint(0, 5)},{rng.randint(0, 200)},{speed}")
    for _ in range(rng.randint(0, 3)):
        options.append(f"--pedestrian={rng.randint(20, 180)},{rng.randint(0, 40)},"
                       f"{rng.choice([-1, 1])}")
    return options


def generate(gen, folder, options):
    subprocess.run([gen, *options, folder], check=True, stdout=subprocess.DEVNULL)


def binned(counts, values, edges):
    """The mean of values in each bin of counts, NaN values left out (NaN for an empty bin)."""
    which = np.digitize(counts, edges[1:-1])
    means = []
    for b in range(len(edges) - 1):
        kept = values[(which == b) & ~np.isnan(values)]
        means.append(kept.mean() if kept.size else np.nan)
    return np.array(means)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scenes", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--gen", default=shutil.which("stplan-gen") or "stplan-gen",
                        help="the stplan-gen program")
    parser.add_argument("--out", default="sweep.png")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    with tempfile.TemporaryDirectory() as work:
        folders = [os.path.join(work, f"scene{i:03d}") for i in range(args.scenes)]
        for folder in folders:
            generate(args.gen, folder, scene_options(rng))
        planner = stplan.Planner(folders[0])
        obstacles = [stplan.load_obstacles(os.path.join(f, "obstacles.txt")) for f in folders]

    counts = np.array([len(o) for o in obstacles])
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for mode in stplan.COLLISION_MODES:
            results[mode] = list(pool.map(lambda o: planner.plan(o, collision=mode), obstacles))

    edges = np.linspace(counts.min(), counts.max() + 1, 9)
    centres = (edges[:-1] + edges[1:]) / 2
    figure, (success, arrival) = plt.subplots(1, 2, figsize=(10, 4), constrained_layout=True)
    for mode, found in results.items():
        reached = np.array([r.goal_reached for r in found], dtype=float)
        arrival_t = np.array([np.nan if r.arrival_t is None else r.arrival_t for r in found])
        success.plot(centres, 100 * binned(counts, reached, edges), marker="o", label=mode)
        arrival.plot(centres, binned(counts, arrival_t, edges), marker="o", label=mode)
        print(f"{mode}: goal state reached in {int(reached.sum())} of {len(found)} scenes")
    success.set(xlabel="obstacles (discs)", ylabel="goal state reached (% of scenes)",
                ylim=(-5, 105), title="Success rate")
    arrival.set(xlabel="obstacles (discs)", ylabel="earliest arrival (lattice time step)",
                title="Arrival at the goal position")
    for axes in (success, arrival):
        axes.grid(alpha=0.3)
        axes.legend(title="collision")
    figure.suptitle(f"stplan {stplan.__version__}: {args.scenes} generated scenes")
    figure.savefig(args.out, dpi=100)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Planner.plan against the same plan through the C++ library (plan_timing), on one folder:
rounds of RUNS plans by each in turn, the median seconds of a plan of each round, and the
median of the rounds' ratios.

    PYTHONPATH=build/python python3 python/bench/plan_speed.py FOLDER \\
        --timing build/python/plan_timing [--mode probes|full] [--runs 50] [--rounds 7]
"""

import argparse
import statistics
import subprocess
import time

import stplan


def python_round(planner, obstacles, mode, runs):
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        planner.plan(obstacles, collision=mode)
        seconds.append(time.perf_counter() - start)
    return statistics.median(seconds)


def cpp_round(timing, folder, mode, runs):
    out = subprocess.run([timing, folder, mode, str(runs)], check=True, capture_output=True,
                         text=True).stdout
    return statistics.median(float(line) for line in out.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--timing", required=True, help="the plan_timing program")
    parser.add_argument("--mode", default="probes", choices=stplan.COLLISION_MODES)
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    planner = stplan.Planner(args.folder)
    obstacles = stplan.load_obstacles(f"{args.folder}/obstacles.txt")
    python_round(planner, obstacles, args.mode, 5)  # warm-up
    ratios, pythons, cpps = [], [], []
    for _ in range(args.rounds):
        cpp = cpp_round(args.timing, args.folder, args.mode, args.runs)
        python = python_round(planner, obstacles, args.mode, args.runs)
        cpps.append(cpp)
        pythons.append(python)
        ratios.append(python / cpp)
    print(f"{args.folder} ({args.mode}): C++ {statistics.median(cpps) * 1e3:.3f} ms, "
          f"Python {statistics.median(pythons) * 1e3:.3f} ms a plan; Python / C++ "
          f"{statistics.median(ratios):.3f} (rounds {min(ratios):.3f} to {max(ratios):.3f})")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Measures stplan-batch's runs per second against the number of jobs.

Writes COUNT scenarios with stplan-gen, then runs stplan-batch on them RUNS times for each number
of jobs and prints, as a Markdown table, the median wall time, runs per second, the speed-up over
one job against 0.55 times the jobs, and the processor seconds per run (user and system, which
stay flat while the jobs have cores to run on). The load average before and after is printed
too: on a shared machine other work takes cores.

The scenes (--scenes):
  small       the default vehicle model, 0 to 195 random discs
  mixed       default-size, large and max-size vehicle models, dense scenes (27,000 discs) and
              empty roads; most folders share their model's files, some have models of their own
  shared-max  every folder holds the same max-size swept paths (copies of one file), each its
              own random discs
With --write DIR the scenes are written into DIR (DIR/folders.txt lists them) and nothing is run.

Usage: measure_throughput.py [--build BUILD] [--scenes SCENES] [--count COUNT] [--runs RUNS]
                             [--jobs 1,2,4,8] [--write DIR]
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time


def timed_batch(binary, folders_file, jobs, extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([binary, f"--folders={folders_file}", f"--jobs={jobs}", "--summary-only",
                    "--no-times"] + extra, check=False, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


# Vehicle models of the mixed scenes, as the whole-run benchmark has them.
DEFAULT_MODEL = ["--max-dt=2", "--class-change=2", "--lane-change=1", "--max-moves=20"]
LARGE_MODEL = ["--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5", "--footprint=5"]
MAX_MODEL = ["--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5", "--footprint=13"]
MODEL_FILES = ("moves.txt", "velocities.txt", "collision_paths.txt")


def run_gen(gen, options, folder):
    subprocess.run([gen] + options + [folder], check=True, stdout=subprocess.DEVNULL)


def model_folder(gen, work, name, model):
    """A folder holding the files of a vehicle model, written once."""
    folder = os.path.join(work, "models", name)
    if not os.path.isdir(folder):
        run_gen(gen, model + ["--empty-road"], folder)
    return folder


def obstacles_text(gen, work, options):
    """The text of an obstacles.txt that stplan-gen writes with options (default model)."""
    scratch = os.path.join(work, "scratch")
    run_gen(gen, DEFAULT_MODEL + options, scratch)
    with open(os.path.join(scratch, "obstacles.txt")) as f:
        return f.read()


def dense_text(gen, work, seed):
    """27,000 random discs: two sets of 13,500, as the generator writes at most 20,000."""
    lines = []
    for part in (0, 1):
        text = obstacles_text(gen, work, [f"--random=13500", f"--seed={2 * seed + part}"])
        lines += [line for line in text.split("\n")[1:] if line.strip()]
    return "N:%d\n" % len(lines) + "\n".join(lines) + "\n"


def write_scene(folder, model, obstacles):
    os.makedirs(folder, exist_ok=True)
    for name in MODEL_FILES:
        shutil.copyfile(os.path.join(model, name), os.path.join(folder, name))
    with open(os.path.join(folder, "obstacles.txt"), "w") as f:
        f.write(obstacles)


def mixed_scene(gen, work, seed):
    """Scene seed of the mixed set: its model folder and its obstacles' text."""
    kind = seed % 20
    if kind < 8:  # default size, shared model
        return model_folder(gen, work, "default", DEFAULT_MODEL), obstacles_text(
            gen, work, [f"--random={seed % 40 * 5}", f"--seed={seed}"])
    if kind < 10:  # default size, a model of its own
        own = DEFAULT_MODEL + [f"--half-length={10 + seed % 60}"]
        return model_folder(gen, work, f"default-{seed}", own), obstacles_text(
            gen, work, [f"--random={seed % 40 * 5}", f"--seed={seed}"])
    if kind < 13:  # large, shared
        return model_folder(gen, work, "large", LARGE_MODEL), obstacles_text(
            gen, work, [f"--random={seed % 40 * 5}", f"--seed={seed}"])
    if kind < 14:  # max size, shared
        return model_folder(gen, work, "max", MAX_MODEL), obstacles_text(
            gen, work, [f"--random={seed % 40 * 5}", f"--seed={seed}"])
    if kind < 17:  # dense
        return model_folder(gen, work, "default", DEFAULT_MODEL), dense_text(gen, work, seed)
    return model_folder(gen, work, "default", DEFAULT_MODEL), obstacles_text(
        gen, work, ["--empty-road"])


def write_scenes(gen, work, scenes, count):
    """Writes count scenes into work; returns the file that lists their folders."""
    folders = []
    for seed in range(1, count + 1):
        folder = os.path.join(work, f"scenario-{seed}")
        if scenes == "small":
            run_gen(gen, [f"--random={seed % 40 * 5}", f"--seed={seed}"], folder)
        elif scenes == "mixed":
            write_scene(folder, *mixed_scene(gen, work, seed))
        else:
            write_scene(folder, model_folder(gen, work, "max", MAX_MODEL), obstacles_text(
                gen, work, [f"--random={seed % 40 * 5}", f"--seed={seed}"]))
        folders.append(folder)
    folders_file = os.path.join(work, "folders.txt")
    with open(folders_file, "w") as out:
        out.write("\n".join(folders) + "\n")
    return folders_file


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--scenes", choices=("small", "mixed", "shared-max"), default="small")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--write", help="write the scenes into this folder and stop")
    parser.add_argument("--folders", help="run on the folders this file lists (from --write)")
    parser.add_argument("--batch", help="the stplan-batch to run (default: BUILD's)")
    parser.add_argument("--extra", default="", help="more options for stplan-batch")
    parser.add_argument("--runs", type=int, default=7)
    cores = os.cpu_count() or 1
    parser.add_argument("--jobs", default=",".join(str(j) for j in (1, 2, 4, 8, cores) if j <= cores))
    args = parser.parse_args()
    gen = os.path.join(args.build, "tools", "stplan-gen")
    batch = args.batch or os.path.join(args.build, "batch", "stplan-batch")
    extra = args.extra.split()
    if args.write:
        print(write_scenes(gen, os.path.abspath(args.write), args.scenes, args.count))
        return
    with tempfile.TemporaryDirectory() as work:
        folders_file = args.folders or write_scenes(gen, work, args.scenes, args.count)
        with open(folders_file) as f:
            args.count = sum(1 for line in f if line.strip())
        print(f"load average before: {os.getloadavg()[0]:.1f} on {cores} cores")
        print()
        print("| jobs | median s | runs/s | speed-up | 0.55 x jobs | CPU ms per run |")
        print("|---|---|---|---|---|---|")
        single = None
        # The job counts take turns, so that a change in the machine's load falls on all alike.
        counts = [int(j) for j in args.jobs.split(",")]
        taken = {jobs: [] for jobs in counts}
        for _ in range(args.runs):
            for jobs in counts:
                taken[jobs].append(timed_batch(batch, folders_file, jobs, extra))
        for jobs in counts:
            samples = taken[jobs]
            wall = statistics.median(s[0] for s in samples)
            cpu = statistics.median(s[1] for s in samples)
            single = single or wall
            print(f"| {jobs} | {wall:.3f} | {args.count / wall:.0f} | {single / wall:.2f}x | "
                  f"{0.55 * jobs:.2f}x | {1000 * cpu / args.count:.2f} |")
        print()
        print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()

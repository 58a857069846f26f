#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Measures stplan-batch's runs per second against the number of jobs.

Writes COUNT scenarios with stplan-gen (the default vehicle model, 0 to 195 random discs), then
runs stplan-batch on them RUNS times for each number of jobs and prints, as a Markdown table, the
median wall time, runs per second, the speed-up over one job against 0.6 times the jobs, and the
processor seconds per run (user and system, which stay flat while the jobs have cores to run on).
The load average before and after is printed too: on a shared machine other work takes cores.

Usage: measure_throughput.py [--build BUILD] [--count COUNT] [--runs RUNS] [--jobs 1,2,4,8]
"""

import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time


def timed_batch(binary, folders_file, jobs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([binary, f"--folders={folders_file}", f"--jobs={jobs}", "--summary-only",
                    "--no-times"], check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--runs", type=int, default=7)
    cores = os.cpu_count() or 1
    parser.add_argument("--jobs", default=",".join(str(j) for j in (1, 2, 4, 8, cores) if j <= cores))
    args = parser.parse_args()
    gen = os.path.join(args.build, "tools", "stplan-gen")
    batch = os.path.join(args.build, "batch", "stplan-batch")
    with tempfile.TemporaryDirectory() as work:
        folders = []
        for seed in range(1, args.count + 1):
            folder = os.path.join(work, f"scenario-{seed}")
            subprocess.run([gen, f"--random={seed % 40 * 5}", f"--seed={seed}", folder], check=True,
                           stdout=subprocess.DEVNULL)
            folders.append(folder)
        folders_file = os.path.join(work, "folders.txt")
        with open(folders_file, "w") as out:
            out.write("\n".join(folders) + "\n")
        print(f"load average before: {os.getloadavg()[0]:.1f} on {cores} cores")
        print()
        print("| jobs | median s | runs/s | speed-up | 0.6 x jobs | CPU ms per run |")
        print("|---|---|---|---|---|---|")
        single = None
        for jobs in (int(j) for j in args.jobs.split(",")):
            samples = [timed_batch(batch, folders_file, jobs) for _ in range(args.runs)]
            wall = statistics.median(s[0] for s in samples)
            cpu = statistics.median(s[1] for s in samples)
            single = single or wall
            print(f"| {jobs} | {wall:.3f} | {args.count / wall:.0f} | {single / wall:.2f}x | "
                  f"{0.6 * jobs:.1f}x | {1000 * cpu / args.count:.2f} |")
        print()
        print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the largest inputs that the file formats allow, one Data/ folder each, for measuring
peak memory and time of a run:

  moves_499       499 moves in every class (2495), each with a 17-point swept path
  points_65535    the bundled moves, every swept path a list of 65535 points
  obstacle_count  the bundled data with the obstacle count 700000000 and only its 4 lines
  obstacle_lines  the bundled data with 10000000 obstacle lines
  paths_file_max  499 moves in every class, every swept path 65535 points (a file of ~1.7 GB)

Usage: worst_cases.py BUNDLED_DATA_DIR OUTPUT_DIR [CASE...]
Each case becomes OUTPUT_DIR/<case>/Data/ with a sibling folder run/ to start stplan in.
"""
import itertools
import os
import shutil
import sys


def path_points(move, count):
    """A straight sweep over the move's extent in collision cells, count points."""
    dt, dx, dy = move[0], move[1], move[2]
    last = max(count - 1, 1)
    for i in range(count):
        yield (i * dx * 80 // last, i * dy * 20 // last, i * dt * 8 // last)


def write_paths(name, moves, count):
    chunks = {}  # chunk text by move shape: many moves share one
    with open(name, "w") as out:
        for v in range(5):
            for move in (m for m in moves if m[3] == v):
                shape = move[:3]
                if shape not in chunks:
                    chunks[shape] = f"{count}\n" + "".join(
                        f"{x};{y};{t}\n" for x, y, t in path_points(move, count))
                out.write(chunks[shape])


def many_moves():
    moves = []
    for v in range(5):
        shapes = itertools.product(range(1, 4), range(0, 7), range(-2, 3), range(5))
        for dt, dx, dy, vf in itertools.islice(shapes, 499):
            moves.append((dt, dx, dy, v, vf))
    return moves


def read_moves(data):
    with open(os.path.join(data, "moves.txt")) as f:
        return [tuple(int(n) for n in line.split(";")) for line in f if line.strip()]


def write_moves(name, moves):
    with open(name, "w") as out:
        out.writelines(";".join(str(n) for n in m) + "\n" for m in moves)


def main():
    bundled, output = sys.argv[1], sys.argv[2]
    cases = sys.argv[3:] or ["moves_499", "points_65535", "obstacle_count", "obstacle_lines",
                             "paths_file_max"]
    for case in cases:
        data = os.path.join(output, case, "Data")
        os.makedirs(data, exist_ok=True)
        os.makedirs(os.path.join(output, case, "run"), exist_ok=True)
        for f in ("moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt"):
            shutil.copy(os.path.join(bundled, f), data)
        moves = read_moves(bundled)
        if case == "moves_499":
            moves = many_moves()
            write_moves(os.path.join(data, "moves.txt"), moves)
            write_paths(os.path.join(data, "collision_paths.txt"), moves, 17)
        elif case == "points_65535":
            write_paths(os.path.join(data, "collision_paths.txt"), moves, 65535)
        elif case == "obstacle_count":
            with open(os.path.join(bundled, "obstacles.txt")) as f:
                lines = f.read().split("\n", 1)[1]
            with open(os.path.join(data, "obstacles.txt"), "w") as out:
                out.write("N:700000000\n" + lines)
        elif case == "obstacle_lines":
            with open(os.path.join(data, "obstacles.txt"), "w") as out:
                out.write("N:10000000\n")
                for i in range(10000000):
                    out.write(f"{i % 2001};{i % 101};{i % 241}\n")
        elif case == "paths_file_max":
            moves = many_moves()
            write_moves(os.path.join(data, "moves.txt"), moves)
            write_paths(os.path.join(data, "collision_paths.txt"), moves, 65535)
        else:
            sys.exit(f"unknown case {case}")


if __name__ == "__main__":
    main()

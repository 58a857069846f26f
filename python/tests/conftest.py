# SPDX-License-Identifier: Apache-2.0
"""Fixtures of the package's tests: the programs the results are held against (the planner,
stplan-gen, stplan-check, given by the environment that ctest sets), scenario folders in
temporary folders, and the planner's runs parsed."""

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional

import numpy as np
import pytest

import stplan

FILES = ("moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt")

# Generated scenes: stplan-gen's options, from the default scene to a busy road on a large
# vehicle model.
BUSY_ROAD = ["--vehicle=0,40,4", "--vehicle=1,20,3", "--vehicle=1,120,3", "--vehicle=2,100,2",
             "--vehicle=3,150,-4", "--vehicle=4,60,5", "--vehicle=5,120,-3",
             "--pedestrian=120,10,1", "--pedestrian=60,20,-1"]
GENERATED = {
    "default": [],
    "busy": BUSY_ROAD,
    "random": ["--random=400", "--seed=7", "--lane-change=2"],
    "medium": ["--max-dt=5", "--class-change=4", "--lane-change=4", "--footprint=5",
               "--max-moves=200", *BUSY_ROAD],
    "large": ["--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5", "--footprint=5",
              *BUSY_ROAD],
    "blocked": ["--vehicle=0,10,1", "--vehicle=1,10,1", "--vehicle=2,10,1", "--vehicle=1,25,2"],
}


def program(variable: str) -> str:
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} names no program: run the tests through ctest")
    return path


def pytest_sessionstart(session):
    # The package under test is the one the run means (the installed one under ctest).
    expected = os.environ.get("STPLAN_EXPECTED_PACKAGE")
    if expected:
        found = Path(stplan.__file__).resolve().parent
        assert found == Path(expected).resolve(), f"stplan imported from {found}, not {expected}"


@dataclass
class CliRun:
    status: int
    out: str
    err: str
    final_path: Optional[str]


def run_cli(folder: Path, *options: str) -> CliRun:
    """Runs the planner on folder; final_path.txt read and removed again."""
    done = subprocess.run([program("STPLAN_BINARY"), *options, str(folder)],
                          capture_output=True, text=True, timeout=120)
    saved = folder / "final_path.txt"
    final_path = saved.read_text() if saved.exists() else None
    if saved.exists():
        saved.unlink()
    return CliRun(done.returncode, done.stdout, done.stderr, final_path)


def without_interval(text: str) -> str:
    """The console text without its last line's processor time."""
    return "".join(line for line in text.splitlines(True) if not line.startswith("Interval: "))


def path_of_file(text: str, folder: Path) -> np.ndarray:
    """final_path.txt (printed units, goal first) as lattice steps x, y, t, v, start first."""
    speeds = [int(v) for v in (folder / "velocities.txt").read_text().split()]
    rows = []
    for line in text.splitlines():
        if line.startswith("Node: "):
            values = [int(part.split(":")[1]) for part in line[7:-1].split(",")]
            x, y, t, speed = values
            rows.append((x // 8, y // 2, t // 2, speeds.index(speed)))
    return np.array(rows[::-1], dtype=np.int32).reshape(-1, 4)


def generate(folder: Path, options: List[str]) -> Path:
    subprocess.run([program("STPLAN_GEN_BINARY"), *options, str(folder)], check=True,
                   capture_output=True, timeout=120)
    return folder


@pytest.fixture
def data(tmp_path) -> Path:
    """A copy of the bundled scenario."""
    folder = tmp_path / "Data"
    folder.mkdir()
    for name in FILES:
        shutil.copy(Path(program("STPLAN_DATA")) / name, folder / name)
    return folder


@pytest.fixture(scope="session")
def scenes(tmp_path_factory):
    """The bundled scenario and the generated ones, by name."""
    root = tmp_path_factory.mktemp("scenes")
    folders = {"bundled": root / "bundled"}
    folders["bundled"].mkdir()
    for name in FILES:
        shutil.copy(Path(program("STPLAN_DATA")) / name, folders["bundled"] / name)
    for name, options in GENERATED.items():
        folders[name] = generate(root / name, options)
    return folders

# SPDX-License-Identifier: Apache-2.0
"""Faults: the input's as InputError with the kind, file and line the command line reports, a
bad argument as ValueError naming it, and nothing printed."""

import os
import subprocess
import sys

import numpy as np
import pytest

import stplan
from conftest import run_cli


def cli_message(folder):
    """The planner's message about a fault of folder: its first line that names a file."""
    cli = run_cli(folder)
    assert cli.status != 0
    return [line for line in cli.err.splitlines() if str(folder) in line][0]


def test_a_missing_file(data):
    os.remove(data / "velocities.txt")
    with pytest.raises(stplan.InputError) as raised:
        stplan.plan_folder(data)
    fault = raised.value
    assert isinstance(fault, ValueError)
    assert fault.kind == "unreadable_file"
    assert fault.file == str(data / "velocities.txt") and fault.line == 0
    assert str(fault) == fault.message and str(data / "velocities.txt") in fault.message
    with pytest.raises(stplan.InputError, match="velocities.txt"):
        stplan.Planner(data)


def test_a_missing_folder(tmp_path):
    with pytest.raises(stplan.InputError) as raised:
        stplan.plan_folder(tmp_path / "nowhere")
    assert raised.value.kind == "unreadable_file"
    assert raised.value.file == str(tmp_path / "nowhere" / "moves.txt")


@pytest.mark.parametrize("name, lines, line, kind", [
    ("moves.txt", ["2;1;0;0;0", "2;2;0;7;1"], 2, "value_out_of_range"),
    ("obstacles.txt", ["N:99999999999", "1;2;3"], 1, "value_out_of_range"),
    ("collision_paths.txt", ["3", "1;2;x"], 2, "malformed_line"),
])
def test_a_bad_line_names_its_file_and_line(data, name, lines, line, kind):
    original = (data / name).read_text().splitlines()
    text = "\n".join(lines + original[len(lines):]) + "\n"
    (data / name).write_text(text)
    expected = cli_message(data)
    with pytest.raises(stplan.InputError) as raised:
        stplan.plan_folder(data)
    fault = raised.value
    assert (fault.file, fault.line) == (str(data / name), line)
    assert fault.message == expected
    assert fault.kind == kind
    assert expected in fault.details


def test_a_move_line_that_does_not_read(data):
    # The command line says only that the data loaded badly; the library names the line.
    (data / "moves.txt").write_text("2;1;0;0;0\n2;2;x;0;0\n")
    assert "DATA BADLY LOADED" in run_cli(data).out
    for make in (lambda: stplan.plan_folder(data), lambda: stplan.Planner(data)):
        with pytest.raises(stplan.InputError) as raised:
            make()
        fault = raised.value
        assert (fault.kind, fault.file, fault.line) == ("malformed_line", str(data / "moves.txt"), 2)
        assert fault.message.startswith(f"{data / 'moves.txt'}:2: ")


def test_a_fault_of_the_primitives_is_found_when_the_planner_is_made(data):
    (data / "moves.txt").write_text("2;1;0;0;0\n2;2;0;7;1\n")
    with pytest.raises(stplan.InputError) as raised:
        stplan.Planner(data)
    assert raised.value.file == str(data / "moves.txt")
    assert raised.value.line == 2
    assert raised.value.kind == "value_out_of_range"


def test_load_obstacles_faults(data, tmp_path):
    with pytest.raises(stplan.InputError) as raised:
        stplan.load_obstacles(tmp_path / "none.txt")
    assert raised.value.kind == "unreadable_file"
    (tmp_path / "bad.txt").write_text("N:99999999999\n1;2;3\n")
    with pytest.raises(stplan.InputError) as raised:
        stplan.load_obstacles(tmp_path / "bad.txt")
    assert (raised.value.file, raised.value.line) == (str(tmp_path / "bad.txt"), 1)
    assert "out of range" in raised.value.message
    with pytest.raises(stplan.InputError, match="not a regular file"):
        stplan.load_obstacles(tmp_path)


def test_a_path_that_cannot_be_saved(data):
    os.mkdir(data / "final_path.txt")
    with pytest.raises(OSError, match="final_path.txt") as raised:
        stplan.plan_folder(data, save_path=True)
    assert not isinstance(raised.value, ValueError)


@pytest.mark.parametrize("options, named", [
    ({"collision": "fast"}, "collision"),
    ({"collision": None}, "collision"),
    ({"collision": "full", "margin": -1.0}, "margin"),
    ({"collision": "full", "margin": float("nan")}, "margin"),
    ({"collision": "full", "margin": "4"}, "margin"),
    ({"collision": "probes", "margin": 2.0}, "margin"),
    ({"start": (1, 1, 2)}, "start"),
    ({"start": (1, 1, 2, 0.5)}, "start"),
    ({"start": 5}, "start"),
    ({"goal": (20, 2)}, "goal"),
    ({"goal_time": 20.5}, "goal_time"),
])
def test_a_bad_option_value_names_the_option(data, options, named):
    with pytest.raises(ValueError, match=f"^{named}: "):
        stplan.plan_folder(data, **options)
    planner = stplan.Planner(data)
    with pytest.raises(ValueError, match=f"^{named}: "):
        planner.plan(np.zeros((0, 3), dtype=np.int32), **options)


def test_nothing_is_printed_unless_asked(data, capfd):
    stplan.plan_folder(data)
    stplan.plan_folder(data, collision="full", margin=4.0)
    stplan.Planner(data).plan(stplan.load_obstacles(data / "obstacles.txt"))
    (data / "moves.txt").write_text("bad\n")
    with pytest.raises(stplan.InputError):
        stplan.plan_folder(data)
    assert capfd.readouterr() == ("", "")


def test_running_out_of_memory_raises_memory_error(scenes):
    # In a child whose address space is capped a few megabytes above what it holds: the loads
    # raise MemoryError where the large scene's swept-path file (6 MB) does not fit, and
    # either succeed or raise MemoryError, whichever allocation fails, above that.
    script = f"""
import resource, sys
import stplan

def size():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024

folder = {str(scenes["large"])!r}
raised = 0
for megabytes in (0, 1, 2, 4, 6, 7, 8, 9, 10, 12, 16):
    for step in (lambda: stplan.plan_folder(folder, collision="full"),
                 lambda: stplan.Planner(folder)):
        limit = size() + megabytes * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        try:
            step()
        except MemoryError:
            raised += 1 if megabytes < 6 else 0
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(raised)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == 8

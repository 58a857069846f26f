# SPDX-License-Identifier: Apache-2.0
"""Results against the command line's: the same console text, path, verdict and arrival time
on the bundled and the generated scenes in both collision modes."""

import shutil
import subprocess

import numpy as np
import pytest

import stplan
from conftest import path_of_file, program, run_cli, without_interval

SCENES = ["bundled", "default", "busy", "random", "medium", "blocked"]
MODES = ["probes", "full"]


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("scene", SCENES)
def test_plan_folder_gives_the_command_lines_results(scenes, scene, mode, capsys):
    folder = scenes[scene]
    cli = run_cli(folder, f"--collision={mode}")
    assert cli.status == 0, cli.err

    found = stplan.plan_folder(folder, collision=mode, console=True)
    console = capsys.readouterr()
    assert without_interval(console.out) == without_interval(cli.out)
    assert console.err == ""
    assert found.messages == cli.err

    assert found.goal_reached == ("Success!" in cli.out.splitlines())
    path = path_of_file(cli.final_path, folder)
    np.testing.assert_array_equal(found.path, path)
    if len(path):
        assert found.arrival_t == path[-1, 2]
        assert tuple(found.path[0]) == (1, 1, 2, 0)
        assert tuple(found.path[-1, [0, 1, 3]]) == (20, 2, 0)
    else:
        assert found.arrival_t is None
    assert found.path.shape == (len(path), 4) and found.path.dtype == np.int32


def test_blocked_scene_has_no_path(scenes):
    found = stplan.plan_folder(scenes["blocked"])
    assert not found.goal_reached
    assert found.arrival_t is None
    assert found.path.shape == (0, 4)
    assert not found.collides


@pytest.mark.parametrize("mode", MODES)
def test_saved_path_is_the_planners_file(data, mode):
    cli = run_cli(data, f"--collision={mode}")
    assert not (data / "final_path.txt").exists()
    stplan.plan_folder(data, collision=mode)
    assert not (data / "final_path.txt").exists(), "written without save_path"
    stplan.plan_folder(str(data) + "/", collision=mode, save_path=True)
    assert (data / "final_path.txt").read_text() == cli.final_path


def test_figures_and_stage_times(data):
    found = stplan.plan_folder(data)
    assert found.states_reached > 0 and found.arrivals >= found.states_reached
    assert set(found.seconds) == {"load", "swept_paths", "index", "search", "report"}
    assert all(seconds >= 0 for seconds in found.seconds.values())
    assert found.seconds["search"] > 0
    assert "goal reached" in repr(found)


def test_path_is_read_only(data):
    found = stplan.plan_folder(data)
    with pytest.raises(ValueError):
        found.path[0, 0] = 5


@pytest.mark.parametrize("scene", ["bundled", "busy", "random", "medium"])
def test_collides_is_the_path_audit_of_the_check_tool(scenes, scene, tmp_path):
    folder = tmp_path / scene
    shutil.copytree(scenes[scene], folder)
    for mode in MODES:
        found = stplan.plan_folder(folder, collision=mode, save_path=True)
        checked = subprocess.run([program("STPLAN_CHECK_BINARY"), str(folder), "--path"],
                                 capture_output=True, text=True, timeout=120)
        assert checked.returncode in (0, 1), checked.stderr
        sweeps_occupied = "sweeps occupied" in checked.stdout + checked.stderr
        assert found.collides == sweeps_occupied, checked.stdout
        # And from a Planner on the same obstacles.
        planner = stplan.Planner(folder)
        again = planner.plan(stplan.load_obstacles(folder / "obstacles.txt"), collision=mode)
        assert again.collides == found.collides


def test_a_colliding_path_is_found_colliding(scenes):
    # Discs over the cells of a node in the middle of the free road's path, placed by the
    # units (80, 20, 8 collision cells a lattice step): that path, audited against them,
    # collides; planned among them in the full mode, the path avoids them.
    planner = stplan.Planner(scenes["bundled"])
    free = planner.plan(np.empty((0, 3), dtype=np.int64))
    assert free.goal_reached and not free.collides
    x, y, t, _ = free.path[len(free.path) // 2]
    discs = np.array([[x * 80, y * 20, t * 8 + dt] for dt in range(-8, 9)], dtype=np.int32)
    fault, collides = planner._planner.collides(discs, free.path, 0.0)
    assert fault is None and collides
    avoided = planner.plan(discs, collision="full")
    assert not avoided.collides
    assert not np.array_equal(avoided.path, free.path)

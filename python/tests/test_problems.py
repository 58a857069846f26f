# SPDX-License-Identifier: Apache-2.0
"""Problems of the caller's: own starts, goals and verdict times, a folder's problem.txt and its
override key by key, and a margin, each against the command line's run of the same."""

import numpy as np
import pytest

import stplan
from conftest import path_of_file, run_cli, without_interval

# (keywords, the command line's options)
PROBLEMS = [
    ({"start": (3, 1, 6, 0)}, ["--start=3,1,6,0"]),
    ({"goal": (18, 4, 0)}, ["--goal=18,4,0"]),
    ({"goal_time": 14}, ["--goal-time=14"]),
    ({"start": (1, 3, 2, 0), "goal": (24, 0, 1), "goal_time": 30},
     ["--start=1,3,2,0", "--goal=24,0,1", "--goal-time=30"]),
]


def held_against_cli(found, cli, folder):
    assert cli.status == 0, cli.err
    assert found.goal_reached == ("Success!" in cli.out.splitlines())
    path = path_of_file(cli.final_path, folder)
    np.testing.assert_array_equal(found.path, path)
    assert found.arrival_t == (path[-1, 2] if len(path) else None)


@pytest.mark.parametrize("mode", ["probes", "full"])
@pytest.mark.parametrize("keywords, options", PROBLEMS)
@pytest.mark.parametrize("scene", ["bundled", "busy", "medium"])
def test_own_start_and_goal_plan_as_the_command_line(scenes, scene, keywords, options, mode,
                                                     capsys):
    folder = scenes[scene]
    cli = run_cli(folder, f"--collision={mode}", *options)
    found = stplan.plan_folder(folder, collision=mode, console=True, **keywords)
    assert without_interval(capsys.readouterr().out) == without_interval(cli.out)
    held_against_cli(found, cli, folder)
    if len(found.path):
        start = keywords.get("start", (1, 1, 2, 0))
        assert tuple(found.path[0]) == tuple(start)
    planner = stplan.Planner(folder)
    again = planner.plan(stplan.load_obstacles(folder / "obstacles.txt"), collision=mode,
                         **keywords)
    np.testing.assert_array_equal(again.path, found.path)
    assert (again.goal_reached, again.arrival_t) == (found.goal_reached, found.arrival_t)


def test_a_folders_problem_file_and_its_override_key_by_key(data):
    (data / "problem.txt").write_text("# the scene's own question\nstart=3,1,6,0\ngoal=18,4,0\n")
    planner = stplan.Planner(data)
    obstacles = stplan.load_obstacles(data / "obstacles.txt")
    for keywords, options in [({}, []), ({"goal": (20, 2, 0)}, ["--goal=20,2,0"]),
                              ({"goal_time": 12, "start": (1, 1, 2, 0)},
                               ["--goal-time=12", "--start=1,1,2,0"])]:
        cli = run_cli(data, *options)
        found = stplan.plan_folder(data, **keywords)
        held_against_cli(found, cli, data)
        again = planner.plan(obstacles, **keywords)
        np.testing.assert_array_equal(again.path, found.path)
    assert tuple(stplan.plan_folder(data).path[0]) == (3, 1, 6, 0)


def test_a_fault_of_the_problem_file_names_its_line(data):
    (data / "problem.txt").write_text("start=3,1,6,0\n\ngoal=18;4;0\n")
    cli = run_cli(data)
    assert cli.status != 0
    for make in (lambda: stplan.plan_folder(data), lambda: stplan.Planner(data)):
        with pytest.raises(stplan.InputError) as raised:
            make()
        assert (raised.value.file, raised.value.line) == (str(data / "problem.txt"), 3)
        assert raised.value.message in cli.err


@pytest.mark.parametrize("options, named", [
    ({"start": (0, 1, 2, 0)}, "start"),
    ({"start": (1, 1, 1, 0)}, "start"),
    ({"start": (1, 6, 2, 0)}, "start"),
    ({"start": (1, 1, 2, 5)}, "start"),
    ({"start": (1, -1, 2, 0)}, "start"),
    ({"goal": (26, 2, 0)}, "goal"),
    ({"goal": (20, 2, 9)}, "goal"),
    ({"goal_time": 31}, "goal_time"),
    ({"goal_time": -1}, "goal_time"),
])
def test_a_problem_off_the_lattice_is_refused_naming_its_key(data, options, named):
    with pytest.raises(ValueError, match=f"^{named}: "):
        stplan.plan_folder(data, **options)
    with pytest.raises(ValueError, match=f"^{named}: "):
        stplan.Planner(data).plan(np.zeros((0, 3), dtype=np.int32), **options)
    assert not (data / "final_path.txt").exists()


def test_a_start_whose_class_lacks_its_arriving_move(scenes):
    # The generated vehicle model's class 4 has no move of dt 2, dx 1 into it.
    folder = scenes["default"]
    cli = run_cli(folder, "--start=3,1,4,4")
    if cli.status == 0:
        pytest.skip("the generated model holds that move")
    with pytest.raises(stplan.InputError) as raised:
        stplan.plan_folder(folder, start=(3, 1, 4, 4))
    assert raised.value.file == str(folder / "moves.txt")
    assert raised.value.message in cli.err


@pytest.mark.parametrize("margin", [0.5, 4.0, 13])
def test_a_margin_plans_as_the_command_line(scenes, margin):
    folder = scenes["busy"]
    cli = run_cli(folder, "--collision=full", f"--margin={margin}")
    found = stplan.plan_folder(folder, collision="full", margin=margin)
    held_against_cli(found, cli, folder)
    again = stplan.Planner(folder).plan(stplan.load_obstacles(folder / "obstacles.txt"),
                                        collision="full", margin=margin)
    np.testing.assert_array_equal(again.path, found.path)
    assert again.collides == found.collides

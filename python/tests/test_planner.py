# SPDX-License-Identifier: Apache-2.0
"""A Planner: primitives loaded once, obstacles given as arrays of any integer type and order,
results equal to a whole plan of the folder, and the same from many threads at once."""

import concurrent.futures

import numpy as np
import pytest

import stplan

MODES = ["probes", "full"]


def same_result(a, b):
    assert a.goal_reached == b.goal_reached
    assert a.arrival_t == b.arrival_t
    np.testing.assert_array_equal(a.path, b.path)
    assert (a.states_reached, a.arrivals) == (b.states_reached, b.arrivals)


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("scene", ["bundled", "busy", "random", "medium", "blocked"])
def test_planner_equals_a_whole_plan_of_the_folder(scenes, scene, mode):
    folder = scenes[scene]
    planner = stplan.Planner(folder)
    obstacles = stplan.load_obstacles(folder / "obstacles.txt")
    same_result(planner.plan(obstacles, collision=mode),
                stplan.plan_folder(folder, collision=mode))


def test_load_obstacles_reads_the_file_in_its_order(data):
    (data / "obstacles.txt").write_text("N:3\n930;20;0\n-5;7;240\n2147483647;0;1\n")
    obstacles = stplan.load_obstacles(data / "obstacles.txt")
    assert obstacles.dtype == np.int32 and obstacles.flags.c_contiguous
    np.testing.assert_array_equal(obstacles, [[930, 20, 0], [-5, 7, 240], [2147483647, 0, 1]])


def test_load_obstacles_of_a_line_that_does_not_convert_is_what_the_planner_paints(data):
    # The planner reads a line that does not convert as far as it converts and goes on.
    (data / "obstacles.txt").write_text("N:2\n930;20\n938;20;1\n")
    planner = stplan.Planner(data)
    obstacles = stplan.load_obstacles(data / "obstacles.txt")
    same_result(planner.plan(obstacles), stplan.plan_folder(data))


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.int64, np.uint16, np.uint32,
                                   np.intc, np.dtype(">i4"), np.dtype(">i8")])
@pytest.mark.parametrize("order", ["C", "F"])
def test_any_integer_array_gives_the_same_plan(scenes, dtype, order):
    planner = stplan.Planner(scenes["busy"])
    obstacles = stplan.load_obstacles(scenes["busy"] / "obstacles.txt")
    expected = planner.plan(obstacles, collision="full")
    converted = np.array(obstacles, dtype=dtype, order=order)
    same_result(planner.plan(converted, collision="full"), expected)


def test_strided_views_and_lists_give_the_same_plan(scenes):
    planner = stplan.Planner(scenes["busy"])
    obstacles = stplan.load_obstacles(scenes["busy"] / "obstacles.txt")
    expected = planner.plan(obstacles)
    wide = np.zeros((len(obstacles), 7), dtype=np.int64)
    wide[:, 1:7:2] = obstacles
    same_result(planner.plan(wide[:, 1:7:2]), expected)
    same_result(planner.plan(obstacles.tolist()), expected)
    same_result(planner.plan(obstacles.T.copy().T), expected)


def test_an_int32_c_array_is_not_copied():
    array = np.arange(30, dtype=np.int32).reshape(10, 3)
    assert stplan._obstacle_array(array) is array
    assert not np.shares_memory(stplan._obstacle_array(np.asfortranarray(array)), array)


def test_the_audit_reads_the_obstacles_of_the_plan_not_the_array_changed_since(scenes):
    planner = stplan.Planner(scenes["bundled"])
    free = planner.plan(np.empty((0, 3), dtype=np.int32))
    x, y, t, _ = free.path[len(free.path) // 2]
    obstacles = np.zeros((17, 3), dtype=np.int32)
    found = planner.plan(obstacles)
    obstacles[:] = [[x * 80, y * 20, t * 8 + dt] for dt in range(-8, 9)]
    np.testing.assert_array_equal(found.path, free.path)
    assert not found.collides


@pytest.mark.parametrize("obstacles", [
    np.zeros((4, 2), dtype=np.int32),
    np.zeros((4, 3, 1), dtype=np.int32),
    np.zeros(12, dtype=np.int32),
    np.zeros((3, 4), dtype=np.int32),
    [],
])
def test_other_shapes_are_refused(scenes, obstacles):
    planner = stplan.Planner(scenes["bundled"])
    with pytest.raises(ValueError, match=r"obstacles: expected an array of shape \(M, 3\)"):
        planner.plan(obstacles)


@pytest.mark.parametrize("obstacles", [
    np.zeros((4, 3), dtype=np.float64),
    np.zeros((4, 3), dtype=bool),
    np.array([["1", "2", "3"]]),
])
def test_other_dtypes_are_refused(scenes, obstacles):
    planner = stplan.Planner(scenes["bundled"])
    with pytest.raises(ValueError, match="obstacles: expected integers"):
        planner.plan(obstacles)


@pytest.mark.parametrize("value", [2**31, -(2**31) - 1])
def test_values_beyond_32_bits_are_refused(scenes, value):
    planner = stplan.Planner(scenes["bundled"])
    obstacles = np.array([[930, 20, 0], [value, 20, 1]], dtype=np.int64)
    with pytest.raises(ValueError, match=f"obstacles: value {value} outside the 32-bit range"):
        planner.plan(obstacles)


def test_threads_give_the_results_of_one_thread(scenes):
    # Each scene's obstacles shifted by time cells, planned once in turn and then from eight
    # threads on one Planner.
    planner = stplan.Planner(scenes["medium"])
    base = stplan.load_obstacles(scenes["medium"] / "obstacles.txt")
    tasks = []
    for shift in range(12):
        moved = base.copy()
        moved[:, 2] += shift
        tasks += [(moved, mode) for mode in MODES]
    expected = [planner.plan(o, collision=mode) for o, mode in tasks]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            found = list(pool.map(lambda task: planner.plan(task[0], collision=task[1]), tasks))
            for a, b in zip(found, expected):
                same_result(a, b)
                assert a.collides == b.collides


def test_one_result_read_from_many_threads(scenes):
    planner = stplan.Planner(scenes["busy"])
    obstacles = stplan.load_obstacles(scenes["busy"] / "obstacles.txt")
    for _ in range(5):
        found = planner.plan(obstacles)
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            audits = list(pool.map(lambda _: found.collides, range(16)))
        assert audits == [audits[0]] * 16


def test_plans_run_beside_other_python_threads(scenes):
    # While one thread plans, another keeps running Python: plan() does not hold the lock.
    import threading
    import time

    planner = stplan.Planner(scenes["large"])
    obstacles = stplan.load_obstacles(scenes["large"] / "obstacles.txt")
    done = threading.Event()
    ticks = []

    def tick():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.0005)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        start = time.perf_counter()
        planned = 0
        while time.perf_counter() - start < 0.5:
            planner.plan(obstacles, collision="full")
            planned += 1
    finally:
        done.set()
        ticker.join()
    # A plan that held the lock would leave gaps as long as itself between the ticks;
    # unlocked, the ticker wakes about every half millisecond throughout.
    plan_time = (time.perf_counter() - start) / planned
    gaps = np.diff(ticks)
    assert len(ticks) > 50
    assert np.median(gaps) < max(plan_time / 2, 0.002), (plan_time, np.median(gaps))

# SPDX-License-Identifier: Apache-2.0
"""stplan: plan the trajectory of one vehicle among moving obstacles, from Python.

The planner searches a space-time lattice of positions (x, y), time steps t and velocity
classes v for a path from a start state to a goal position, moving only by the motion
primitives of a scenario folder (moves.txt, velocities.txt, obstacles.txt,
collision_paths.txt). This package runs the planner's own library: the same search, the same
results as the ``stplan`` command.

    >>> import stplan
    >>> r = stplan.plan_folder("Data")              # as `stplan Data`, nothing written
    >>> r.goal_reached, r.arrival_t, r.path[0]      # verdict, arrival, start node
    >>> p = stplan.Planner("Data")                  # primitives loaded once
    >>> obs = stplan.load_obstacles("Data/obstacles.txt")
    >>> r = p.plan(obstacles=obs, collision="full")

Units: a path is in lattice steps (x 0..25, y 0..5, t 0..30, class 0..4); obstacles are disc
centres in collision cells (x 80, y 20, t 8 a lattice step).

Faults of the input raise InputError (a ValueError) naming the file and line, a bad argument
ValueError naming it, running out of memory MemoryError. Nothing is printed unless asked.
"""

from __future__ import annotations

import math
import numbers
import os
import sys
from typing import Optional, Sequence, Tuple, Union

import numpy as np

from . import _stplan

__version__: str = _stplan.version()

__all__ = ["COLLISION_MODES", "InputError", "Planner", "Result", "load_obstacles", "plan_folder",
           "__version__"]

#: The collision tests a plan can use.
COLLISION_MODES = ("probes", "full")

# The problem the planner solves when none is given: start, goal position, goal time.
_DEFAULT_PROBLEM = ((1, 1, 2, 0), (20, 2, 0), 20)

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


class InputError(ValueError):
    """A fault of the planner's input, as the command line reports it.

    Attributes:
        kind: what went wrong: "unreadable_file", "malformed_line", "value_out_of_range",
            "inconsistent_tables", "bad_option".
        file: the input as the planner names it ("" when no file is concerned).
        line: the 1-based line of the fault in file, 0 for the whole file.
        message: the planner's message, e.g. "Data/moves.txt:3: move 3: v_i 7 outside 0..4".
        details: every message the planner wrote.
    """

    def __init__(self, message: str, kind: str, file: str = "", line: int = 0,
                 details: str = "") -> None:
        super().__init__(message)
        self.message = message
        self.kind = kind
        self.file = file
        self.line = line
        self.details = details

    def __repr__(self) -> str:
        return (f"InputError({self.message!r}, kind={self.kind!r}, file={self.file!r}, "
                f"line={self.line})")


class Result:
    """What a plan found.

    Attributes:
        goal_reached: the verdict, "Success!": the goal state was reached at the goal time.
        arrival_t: the lattice time step of the earliest arrival at the goal position, or
            None when the goal position was never reached.
        path: that arrival's path, start first, as an (N, 4) int32 array of x, y, t, v in
            lattice steps; shape (0, 4) when the goal position was never reached.
        collides: whether the audit of the path found a step whose swept points hit an
            obstacle (or leave the map); worked out when first read.
        states_reached: lattice states with at least one arrival.
        arrivals: arrivals kept, at most 10 a state.
        seconds: wall-clock seconds of each stage: "load", "swept_paths", "index", "search",
            "report".
        messages: what the planner wrote to its error stream (its warnings), "" if nothing.
    """

    __slots__ = ("goal_reached", "arrival_t", "path", "states_reached", "arrivals", "seconds",
                 "messages", "_audit", "_collides")

    def __init__(self, fields: dict, audit) -> None:
        self.goal_reached: bool = fields["goal_reached"]
        self.arrival_t: Optional[int] = fields["arrival_t"]
        self.path: np.ndarray = fields["path"]
        self.path.setflags(write=False)
        self.states_reached: int = fields["states_reached"]
        self.arrivals: int = fields["arrivals"]
        self.seconds: dict = fields["seconds"]
        self.messages: str = fields["messages"]
        self._audit = audit
        self._collides: Optional[bool] = None

    @property
    def collides(self) -> bool:
        """Whether a step of the path hits an obstacle, by the planner's path audit."""
        collides = self._collides
        if collides is None:
            # Set before the audit is let go, so that a thread that finds no audit finds this.
            audit = self._audit
            if audit is None:
                return self._collides
            fault, collides = audit(self.path)
            _raise_fault(fault)
            self._collides = collides
            self._audit = None
        return collides

    def __repr__(self) -> str:
        verdict = "goal reached" if self.goal_reached else "goal not reached"
        return (f"<stplan.Result {verdict}, arrival_t={self.arrival_t}, "
                f"{len(self.path)} path nodes, {self.states_reached} states reached>")


def _raise_fault(fault) -> None:
    """Raises the exception of a fault tuple (kind, file, line, message, details), if any."""
    if fault is None:
        return
    kind, file, line, message, details = fault
    if kind == "out_of_memory":
        raise MemoryError(message)
    if kind == "cannot_save":
        raise OSError(message)
    raise InputError(message, kind, file, line, details)


def _collision(collision: str) -> bool:
    """Whether collision names the full test; ValueError unless probes or full."""
    if not isinstance(collision, str) or collision not in COLLISION_MODES:
        raise ValueError(f"collision: expected 'probes' or 'full', got {collision!r}")
    return collision == "full"


def _margin(margin: float, full: bool) -> float:
    """The margin in collision cells; ValueError unless a finite number >= 0, used by full."""
    if isinstance(margin, bool) or not isinstance(margin, numbers.Real):
        raise ValueError(f"margin: expected a number of collision cells, got {margin!r}")
    value = float(margin)
    if not math.isfinite(value) or value < 0:
        raise ValueError(f"margin: expected a non-negative number, got {margin!r}")
    if value != 0 and not full:
        raise ValueError("margin: only with collision='full'")
    return value


def _integers(name: str, value, count: int) -> Tuple[int, ...]:
    """value as a tuple of count integers; ValueError naming the option otherwise."""
    try:
        items = tuple(value)
    except TypeError:
        items = ()
    if len(items) != count or not all(
            isinstance(item, numbers.Integral) and not isinstance(item, bool) for item in items):
        raise ValueError(f"{name}: expected {count} integers, got {value!r}")
    return tuple(int(item) for item in items)


def _problem_keys(start, goal, goal_time) -> tuple:
    """(start, goal, goal_time) as given, None for a key not given, each checked as the
    command line checks it; ValueError naming the one at fault."""
    given = (None if start is None else _integers("start", start, 4),
             None if goal is None else _integers("goal", goal, 3),
             None if goal_time is None else _integers("goal_time", (goal_time,), 1)[0])
    fault = _stplan.check_problem(*(default if value is None else value
                                    for value, default in zip(given, _DEFAULT_PROBLEM)))
    if fault is not None:
        key, message = fault
        raise ValueError(f"{key}: {message}")
    return given


def _over(given: tuple, base: tuple) -> tuple:
    """The keys given over those of base."""
    return tuple(under if value is None else value for value, under in zip(given, base))


def _folder_problem(folder: str) -> tuple:
    """The folder's problem.txt, or the default problem; InputError for a fault of the file."""
    fault, problem = _stplan.load_problem(folder)
    _raise_fault(fault)
    return problem


def _obstacle_array(obstacles) -> np.ndarray:
    """obstacles as a C-ordered (M, 3) int32 array, copied only when it is not one already."""
    array = np.asarray(obstacles)
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"obstacles: expected an array of shape (M, 3), got shape {array.shape}")
    if array.dtype.kind not in "iu":
        raise ValueError(f"obstacles: expected integers, got dtype {array.dtype}")
    if array.dtype != np.int32 and array.size:
        low, high = int(array.min()), int(array.max())
        if low < _INT32_MIN or high > _INT32_MAX:
            value = low if low < _INT32_MIN else high
            raise ValueError(f"obstacles: value {value} outside the 32-bit range")
    return np.ascontiguousarray(array, dtype=np.int32)


def _show(fields: dict, console: bool) -> None:
    """Writes the planner's console text to sys.stdout when asked."""
    if console:
        sys.stdout.write(fields["console"].decode("utf-8", "replace"))


def plan_folder(folder: Union[str, os.PathLike], *, collision: str = "probes",
                margin: float = 0.0, start: Optional[Sequence[int]] = None,
                goal: Optional[Sequence[int]] = None, goal_time: Optional[int] = None,
                save_path: bool = False, console: bool = False) -> Result:
    """Plans a scenario folder as `stplan FOLDER` does.

    Args:
        folder: the folder of moves.txt, velocities.txt, obstacles.txt, collision_paths.txt.
        collision: "probes" (the planner's default: fixed probe positions) or "full" (every
            swept point of each move against the obstacle discs).
        margin: with "full", widen every obstacle disc by this many collision cells.
        start: (x, y, t, v) of the start state, lattice steps (x 1..25, y 0..5, t 2..30,
            class 0..4; the start's class must hold the move dt 2, dx 1, dy 0 into it).
        goal: (x, y, v) of the goal position.
        goal_time: the time step (0..30) at which the goal state decides the verdict.
            Each of start, goal and goal_time left None comes from FOLDER/problem.txt when
            there is one, else from the planner's own problem: start (1, 1, 2, 0), goal
            (20, 2, 0), goal_time 20.
        save_path: write FOLDER/final_path.txt as the planner does.
        console: write the planner's console text to sys.stdout.

    Returns:
        The Result.

    Raises:
        InputError: a fault of the folder's files, naming the file and line (a start whose
            class lacks its arriving move among them).
        ValueError: a bad argument, naming it.
        MemoryError: the plan ran out of memory.
        OSError: final_path.txt could not be saved.
    """
    full = _collision(collision)
    margin = _margin(margin, full)
    folder = os.fsdecode(os.fspath(folder))
    problem = _over(_problem_keys(start, goal, goal_time), _folder_problem(folder))
    final_path = os.path.join(folder, "final_path.txt") if save_path else ""
    (fault, fields), texts = _stplan.plan_folder(folder, full, margin, *problem, final_path,
                                                 console)
    if fields is not None:
        _show(fields, console)
    _raise_fault(fault)
    return Result(fields, lambda path: texts.collides(path, margin))


def load_obstacles(file: Union[str, os.PathLike]) -> np.ndarray:
    """Reads an obstacle file (obstacles.txt) as the planner reads it.

    Returns:
        An (M, 3) int32 array: x, y, t of each obstacle centre in collision cells, in the
        file's order.

    Raises:
        InputError: the file cannot be read, or its count is bad.
        MemoryError: the file does not fit in memory.
    """
    fault, array = _stplan.load_obstacles(os.fsdecode(os.fspath(file)))
    _raise_fault(fault)
    return array


class Planner:
    """A scenario folder's moves, velocities and swept paths, loaded once, then planned
    against many obstacle sets.

    One Planner may be used from several threads at once: plan() releases the interpreter's
    lock while it plans.

        >>> p = stplan.Planner("Data")
        >>> r = p.plan(obstacles=np.array([[930, 20, 0]]), collision="full")
    """

    __slots__ = ("folder", "_planner", "_problem")

    def __init__(self, folder: Union[str, os.PathLike]) -> None:
        """Loads the folder's moves.txt, velocities.txt and collision_paths.txt, and its
        problem.txt when it has one.

        Raises:
            InputError: a fault of those files, naming the file and line.
            MemoryError: they do not fit in memory.
        """
        self.folder: str = os.fsdecode(os.fspath(folder))
        problem = _folder_problem(self.folder)
        fault, planner = _stplan.Planner.load(self.folder)
        _raise_fault(fault)
        self._planner = planner
        self._problem = problem

    def plan(self, obstacles, *, collision: str = "probes", margin: float = 0.0,
             start: Optional[Sequence[int]] = None, goal: Optional[Sequence[int]] = None,
             goal_time: Optional[int] = None, console: bool = False) -> Result:
        """Plans among the obstacles.

        Args:
            obstacles: an integer array of shape (M, 3), any integer dtype, C- or
                Fortran-ordered: x, y, t of each obstacle centre in collision cells (as
                load_obstacles gives them).
            collision, margin, start, goal, goal_time, console: as for plan_folder (a key
                left None from the folder's problem.txt as it was when the Planner was made).

        Returns:
            The Result, equal to plan_folder's on a folder with these obstacles.

        Raises:
            ValueError: a bad argument, naming it (obstacles of another shape or dtype).
            InputError: a start whose class lacks its arriving move among the moves.
            MemoryError: the plan ran out of memory.
        """
        full = _collision(collision)
        margin = _margin(margin, full)
        problem = _over(_problem_keys(start, goal, goal_time), self._problem)
        xyt = _obstacle_array(obstacles)
        fault, fields = self._planner.plan(xyt, full, margin, *problem, console)
        if fields is not None:
            _show(fields, console)
        _raise_fault(fault)
        # The audit reads the obstacles later: a copy, should they be the caller's own array.
        if isinstance(obstacles, np.ndarray) and np.may_share_memory(xyt, obstacles):
            xyt = xyt.copy()
        planner = self._planner
        return Result(fields, lambda path: planner.collides(xyt, path, margin))

    def __repr__(self) -> str:
        return f"stplan.Planner({self.folder!r})"

# SPDX-License-Identifier: Apache-2.0
# Type stubs of the stplan package.
import os
from typing import Callable, Dict, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
COLLISION_MODES: Tuple[str, str]

_Path = Union[str, os.PathLike[str]]

class InputError(ValueError):
    message: str
    kind: str
    file: str
    line: int
    details: str
    def __init__(self, message: str, kind: str, file: str = ..., line: int = ...,
                 details: str = ...) -> None: ...

class Result:
    goal_reached: bool
    arrival_t: Optional[int]
    path: npt.NDArray[np.int32]
    states_reached: int
    arrivals: int
    seconds: Dict[str, float]
    messages: str
    @property
    def collides(self) -> bool: ...

def plan_folder(folder: _Path, *, collision: str = ..., margin: float = ...,
                start: Optional[Sequence[int]] = ..., goal: Optional[Sequence[int]] = ...,
                goal_time: Optional[int] = ..., save_path: bool = ...,
                console: bool = ...) -> Result: ...

def load_obstacles(file: _Path) -> npt.NDArray[np.int32]: ...

class Planner:
    folder: str
    def __init__(self, folder: _Path) -> None: ...
    def plan(self, obstacles: npt.ArrayLike, *, collision: str = ..., margin: float = ...,
             start: Optional[Sequence[int]] = ..., goal: Optional[Sequence[int]] = ...,
             goal_time: Optional[int] = ..., console: bool = ...) -> Result: ...

# SPDX-License-Identifier: Apache-2.0
"""The package as a user meets it: its version, its help, its type stubs, and the example."""

import ast
import inspect
import os
import pydoc
import subprocess
import sys
from pathlib import Path

import pytest

import stplan
from conftest import program

PUBLIC = ["InputError", "Planner", "Result", "load_obstacles", "plan_folder"]


def test_version_is_the_planners():
    out = subprocess.run([program("STPLAN_BINARY"), "--version"], capture_output=True,
                         text=True, check=True).stdout
    assert out.split()[:2] == ["stplan", stplan.__version__]


def test_every_name_has_its_docstring():
    assert sorted(set(stplan.__all__) - {"__version__", "COLLISION_MODES"}) == sorted(PUBLIC)
    assert stplan.COLLISION_MODES == ("probes", "full")
    assert len(stplan.__doc__) > 200
    for name in PUBLIC:
        thing = getattr(stplan, name)
        assert inspect.getdoc(thing), name
    for method in (stplan.Planner.__init__, stplan.Planner.plan, stplan.Result.collides):
        assert inspect.getdoc(method)
    text = pydoc.render_doc(stplan, renderer=pydoc.plaintext)
    for name in PUBLIC + ["goal_reached", "arrival_t", "collision", "margin", "goal_time"]:
        assert name in text


def test_stubs_declare_the_public_names_with_their_keywords():
    stubs = Path(stplan.__file__).with_name("__init__.pyi")
    assert Path(stplan.__file__).with_name("py.typed").exists()
    tree = ast.parse(stubs.read_text())
    declared = {node.name: node for node in tree.body
                if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(PUBLIC) <= set(declared)
    signature = inspect.signature(stplan.plan_folder)
    stub = declared["plan_folder"].args
    assert [a.arg for a in stub.args + stub.kwonlyargs] == list(signature.parameters)
    plan = [n for n in declared["Planner"].body if getattr(n, "name", "") == "plan"][0].args
    assert [a.arg for a in plan.args + plan.kwonlyargs] == \
        list(inspect.signature(stplan.Planner.plan).parameters)
    result = {n.target.id for n in declared["Result"].body if isinstance(n, ast.AnnAssign)}
    assert result | {"collides"} == {name for name in stplan.Result.__slots__
                                     if not name.startswith("_")} | {"collides"}


def test_the_example_plots_its_sweep(tmp_path):
    example = os.environ.get("STPLAN_EXAMPLE")
    if not example:
        pytest.fail("STPLAN_EXAMPLE names no example: run the tests through ctest")
    pytest.importorskip("matplotlib")
    out = tmp_path / "sweep.png"
    done = subprocess.run([sys.executable, example, "--scenes", "12", "--out", str(out),
                           "--gen", program("STPLAN_GEN_BINARY")],
                          capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "probes: goal state reached in" in done.stdout
    assert "full: goal state reached in" in done.stdout
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""tests/front_end_includes.py on small trees: each kind of include a front end may write, and
each way of reaching a header of the core that it may not, with the exact lines and status.
Usage: front_end_includes_test.py FRONT_END_INCLUDES.PY"""

import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]
CORE = ["src/driver/pipeline.h", "src/occupancy/map_cells.h", "src/lattice/problem.h",
        "src/cli/plan_options.h", "src/cli/cli.h"]
ADVICE = "use stplan/stplan.h or stplan/internal.h"

# (file, its text, expected status, expected output)
CASES = [
    ("python/module.cpp", '#include "stplan/stplan.h"\n', 0, "1 files"),
    ("examples/e/e.cpp", '#include <stplan/stplan.h>\n#include "stplan/internal.h"\n', 0,
     "1 files"),
    ("import/i.cpp", '#include "cli.h"\n#include "cli/plan_options.h"\n#include "own.h"\n', 0,
     "1 files"),
    ("tests/core_test.cpp", '#include "driver/pipeline.h"\n', 0, "0 files"),
    ("tools/notes.py", '#include "driver/pipeline.h"\n', 0, "0 files"),
    ("tools/a.cpp", '// the run\n#include "driver/pipeline.h"\n', 1,
     f"tools/a.cpp:2: includes the core's driver/pipeline.h; {ADVICE}\n"),
    ("plot/b.h", '#pragma once\n\n  #  include <occupancy/map_cells.h>\n', 1,
     f"plot/b.h:3: includes the core's occupancy/map_cells.h; {ADVICE}\n"),
    ("batch/tests/c.cpp", '#include "../../src/lattice/problem.h"\n', 1,
     f"batch/tests/c.cpp:1: includes the core's ../../src/lattice/problem.h; {ADVICE}\n"),
    ("plot/viewer_assets.h.in", '#include "lattice/problem.h"\n', 1,
     f"plot/viewer_assets.h.in:1: includes the core's lattice/problem.h; {ADVICE}\n"),
]


def run_case(path, text):
    with tempfile.TemporaryDirectory() as root:
        for name in CORE + [path]:
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as file:
                file.write(text if name == path else "#pragma once\n")
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


failures = 0
for path, text, status, output in CASES:
    got_status, got_out, got_err = run_case(path, text)
    expected = output if status else f"{output} of the front ends include no header of the core\n"
    if (got_status, got_out, got_err) != (status, expected, ""):
        failures += 1
        print(f"{path}: status {got_status}, output {got_out!r}, errors {got_err!r}; "
              f"expected status {status}, output {expected!r}")
print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
sys.exit(1 if failures else 0)

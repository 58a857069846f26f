#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark smoke test: runs every microbenchmark briefly and the whole-run benchmark once on
# each scenario size (which also fails when the planner and its reference build print different
# bytes or count different work). Timings are printed, never asserted.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BENCH_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target stplan-microbench -j "${BENCH_BUILD_JOBS:-8}"
"$build/bench/stplan-microbench" --benchmark_min_time=0.01
python3 bench/run_bench.py --build "$build" --runs 1

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Bounded coverage-guided fuzzing: builds the libFuzzer targets with clang, replays the saved
# regression inputs and seeds, then fuzzes each target for about a minute. A crash, a sanitizer
# report, a leak, memory beyond the limit or an input slower than the per-input limit fails the
# step; the failing input is kept under the build folder and printed. The limit, 20 s, is about
# a hundred times the slowest input seen; 10 s met stalls of the machine itself.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTPLAN_BUILD_TESTS=OFF -DSTPLAN_WERROR=ON
cmake --build "$build" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-8}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in moves velocities obstacles swept_paths problem run records; do
  work="$build/fuzz-work/$target"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  echo "== fuzz_$target for ${seconds}s"
  # The swept-path reader reads in blocks of 64 KiB; its targets take inputs well past the
  # first block's edge.
  max_len=8192
  case $target in swept_paths | run) max_len=262144 ;; esac
  # The first corpus folder receives new inputs; the seeds and regressions are only read.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    for artifact in "$work"/artifacts/*; do
      [ -e "$artifact" ] || continue
      echo "failing input $artifact (base64):"
      base64 -w 0 "$artifact" | head -c 4096
      echo
    done
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done )' "$work/log" || true
  fi
done
exit "$status"

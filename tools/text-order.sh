#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes cmake/planner-text-order.txt: the functions that the planner runs on the bundled
# scenario, in both collision modes, then those that only a scenario with a large swept-path
# file or with many discs runs, which the static planners' link lays out side by side (the
# kernel maps an executable's text 64 KB at a time around each page a run touches). Run it
# after renaming or adding the functions of a run, then rebuild.
#   tools/text-order.sh [BUILD_DIR]    (default build/; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
planner="$build/stplan"
[ -x "$planner" ] || { echo "text-order.sh: no planner at $planner (build it first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "text-order.sh: needs valgrind" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r Data "$work/Data"
# Callgrind names every function run, as the linker knows it; a recursive call's level ('2) and
# the addresses of functions without a name are left out.
# Two more scenarios run too: a swept-path file large enough to be read by several threads
# (the benchmark's large vehicle model) and a scene of many discs, which the probe test keeps
# sorted by place.
gen="$build/tools/stplan-gen"
[ -x "$gen" ] || { echo "text-order.sh: no generator at $gen (build it first)" >&2; exit 1; }
"$gen" --min-dt=2 --max-dt=11 --class-change=4 --lane-change=5 --footprint=5 "$work/Large/" \
  >/dev/null
"$gen" --max-dt=2 --class-change=2 --lane-change=1 --max-moves=20 --random=6000 --seed=1 \
  "$work/Dense/" >/dev/null
for folder in Data Large Dense; do
  for mode in probes full; do
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$folder-$mode.out" \
      "$planner" --collision=$mode "$work/$folder/" >/dev/null 2>"$work/$mode.log" ||
      { cat "$work/$mode.log" >&2; exit 1; }
  done
done
# The names callgrind gives every function run, as the linker knows them.
functions_run() {
  cat "$@" | sed -nE "s/^c?fn=\([0-9]+\) (.*)$/\1/p" | sed -E "s/'[0-9]+$//" |
    grep -v -e '^0x' -e '^(below main)' | LC_ALL=C sort -u
}
functions_run "$work"/Data-*.out >"$work/run.txt"
# What only the other two run (the reading threads, the sorted discs) comes last, so that the
# bundled scenario's functions stay as close together as before.
functions_run "$work"/Large-*.out "$work"/Dense-*.out | LC_ALL=C comm -23 - "$work/run.txt" \
  >"$work/large.txt"
# What a run outside valgrind executes besides: the C library's string functions in the forms
# it picks on a processor with AVX-512 (valgrind's picks AVX2 ones), of every string function
# the run calls, the setup of the kernel's vDSO, which valgrind does not give a static
# program, and the C runtime's own start and end. Each left out had a 64 KB stretch of text
# mapped for a few bytes run.
families=$(sed -nE 's/^__([a-z]+)_(sse2|ssse3|sse42|avx|avx2|evex)[a-z0-9_]*$/\1/p' \
  "$work/run.txt" | LC_ALL=C sort -u | paste -sd'|' -)
{
  nm "$planner" | awk 'NF == 3 {print $3}' |
    grep -E "^__(${families:-none}|memmove)_(evex|avx512)" | grep -v '_rtm$'
  printf '%s\n' strcmp __strcmp_evex __strcmp_avx2 _dl_new_object _dl_add_to_namespace_list \
    _dl_setup_hash _dl_lookup_symbol_x do_lookup_x check_match ___pthread_mutex_lock \
    ___pthread_mutex_unlock __pthread_mutex_unlock_usercnt frame_dummy register_tm_clones \
    deregister_tm_clones __do_global_dtors_aux
} | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$work/run.txt" |
  LC_ALL=C comm -23 - <(LC_ALL=C sort "$work/large.txt") >"$work/native.txt"
order=cmake/planner-text-order.txt
{
  echo "# SPDX-License-Identifier: Apache-2.0"
  echo "# The functions the planner runs on the bundled scenario, written by tools/text-order.sh;"
  echo "# then those a run outside valgrind runs besides; then those only a run on a large"
  echo "# swept-path file or on many discs runs."
  cat "$work/run.txt" "$work/native.txt" "$work/large.txt"
} >"$order"
echo "$order: $(grep -cv "^#" "$order") functions"

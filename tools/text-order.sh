#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes cmake/planner-text-order.txt: the functions that the planner runs on the bundled
# scenario, in both collision modes, which the static planners' link lays out side by side (the
# kernel maps an executable's text 64 KB at a time around each page a run touches). Run it after
# renaming or adding the functions of a run, then rebuild.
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
for mode in probes full; do
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$mode.out" \
    "$planner" --collision=$mode "$work/Data/" >/dev/null 2>"$work/$mode.log" ||
    { cat "$work/$mode.log" >&2; exit 1; }
done
cat "$work"/*.out | sed -nE "s/^c?fn=\([0-9]+\) (.*)$/\1/p" | sed -E "s/'[0-9]+$//" |
  grep -v -e '^0x' -e '^(below main)' | LC_ALL=C sort -u >"$work/run.txt"
# What a run outside valgrind executes besides: the C library's string functions in the forms
# it picks on a processor with AVX-512 (valgrind's picks AVX2 ones), of every string function
# the run calls, and the setup of the kernel's vDSO, which valgrind does not give a static
# program. Each left out had a 64 KB stretch of text mapped for a few bytes run.
families=$(sed -nE 's/^__([a-z]+)_(sse2|ssse3|sse42|avx|avx2|evex)[a-z0-9_]*$/\1/p' \
  "$work/run.txt" | LC_ALL=C sort -u | paste -sd'|' -)
{
  nm "$planner" | awk 'NF == 3 {print $3}' |
    grep -E "^__(${families:-none}|memmove)_(evex|avx512)" | grep -v '_rtm$'
  printf '%s\n' strcmp __strcmp_evex __strcmp_avx2 _dl_new_object _dl_add_to_namespace_list \
    _dl_setup_hash _dl_lookup_symbol_x do_lookup_x check_match ___pthread_mutex_lock \
    ___pthread_mutex_unlock __pthread_mutex_unlock_usercnt
} | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$work/run.txt" >"$work/native.txt"
order=cmake/planner-text-order.txt
{
  echo "# SPDX-License-Identifier: Apache-2.0"
  echo "# The functions the planner runs on the bundled scenario, written by tools/text-order.sh;"
  echo "# then those a run outside valgrind runs besides."
  cat "$work/run.txt" "$work/native.txt"
} >"$order"
echo "$order: $(grep -cv "^#" "$order") functions"

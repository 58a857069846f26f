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
order=cmake/planner-text-order.txt
{
  echo "# SPDX-License-Identifier: Apache-2.0"
  echo "# The functions the planner runs on the bundled scenario, written by tools/text-order.sh."
  cat "$work"/*.out | sed -nE "s/^c?fn=\([0-9]+\) (.*)$/\1/p" | sed -E "s/'[0-9]+$//" |
    grep -v -e '^0x' -e '^(below main)' | LC_ALL=C sort -u
} >"$order"
echo "$order: $(grep -cv "^#" "$order") functions"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The functions that the static planners' link lays out side by side are still the planner's:
# at least nine in ten of the names in the order file are defined in it. Renaming the functions
# of a run (a namespace, say) leaves the order without effect, and a run maps nearly all of the
# text again; tools/text-order.sh writes the file anew.
# Usage: text_order.sh NM ORDER_FILE EXECUTABLE
set -euo pipefail
nm=$1
order=$2
program=$3
listed=$(grep -v '^#' "$order" | LC_ALL=C sort -u)
defined=$("$nm" "$program" | awk '{print $NF}' | LC_ALL=C sort -u)
total=$(wc -l <<<"$listed")
found=$(LC_ALL=C comm -12 <(echo "$listed") <(echo "$defined") | wc -l)
echo "$program defines $found of the $total functions of $order"
if ((10 * found < 9 * total)); then
  echo "the order is out of date: run tools/text-order.sh and rebuild"
  exit 1
fi

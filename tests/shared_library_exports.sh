#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The shared library's interface: a SONAME libstplan.so.MAJOR, and among the symbols it defines
# for others (nm -D --defined-only) names of namespace stplan only, besides its version node,
# and none of the core's (stplan::core) or the command line's (stplan::cli); the public functions
# among them.
# Usage: shared_library_exports.sh NM LIBRARY
set -euo pipefail
nm=$1
library=$2

soname=$(LC_ALL=C objdump -p "$library" | sed -n 's/^ *SONAME *//p')
if ! [[ "$soname" =~ ^libstplan\.so\.[0-9]+$ ]]; then
  echo "SONAME of $library: '$soname', not libstplan.so.MAJOR"
  exit 1
fi

symbols=$("$nm" -D --defined-only -C "$library" | sed 's/^[0-9a-f]* [A-Za-z] //')
foreign=$(grep -v -e '^stplan::' -e '^STPLAN_[0-9]*$' <<<"$symbols" || true)
if [ -n "$foreign" ]; then
  echo "$library exports names outside namespace stplan:"
  echo "$foreign"
  exit 1
fi
inner=$(grep -e '^stplan::core::' -e '^stplan::cli::' <<<"$symbols" || true)
if [ -n "$inner" ]; then
  echo "$library exports names of the core or the command line:"
  echo "$inner"
  exit 1
fi
for name in 'stplan::version()' 'stplan::plan(' 'stplan::plan_folder(' 'stplan::load_folder('; do
  if ! grep -qF "$name" <<<"$symbols"; then
    echo "$library does not export $name"
    exit 1
  fi
done
echo "$soname: $(wc -l <<<"$symbols") symbols, all of namespace stplan"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The executables run no start-up code of the project's own: no unit of it has a dynamic
# initialiser, which would run in every process, --help and --version included (a table set up
# that way once touched a page for each of its 64 slots before main).
# Usage: start_up_code.sh NM EXECUTABLE...
set -euo pipefail
nm=$1
shift
status=0
for program in "$@"; do
  own=$("$nm" "$program" | sed -n 's/^[0-9a-f]* [tT] \(_GLOBAL__sub_I_.*\.cpp\)$/\1/p')
  if [ -n "$own" ]; then
    echo "$program runs start-up code of its own units:"
    echo "$own"
    status=1
  else
    echo "$program: no start-up code of its own units"
  fi
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The project's libraries define no name outside namespace stplan: every symbol an archive
# defines for others (nm --extern-only --defined-only) is of namespace stplan, or of the standard
# library's instantiations (std, __gnu_cxx) and the runtime's DW.ref entries. A name of the
# global namespace, or a C name, would clash with a program that links the library.
# Usage: library_names.sh NM ARCHIVE...
set -euo pipefail
nm=$1
shift
# Mangled names: an optional special-name prefix (vtable, typeinfo, guard variable, local
# static), an optional nested-name start with its qualifiers, then the outermost namespace. The
# address sanitizer's indicator of a global is named after the global.
allowed='^_Z(T[VISTCHW]|GV|Z)?(N[rVKRO]*)?(6stplan|St|S[absiod]|9__gnu_cxx)|^DW\.ref\.'
status=0
for archive in "$@"; do
  foreign=$("$nm" --extern-only --defined-only "$archive" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' |
    sed 's/^__odr_asan[._]//' | grep -Ev "$allowed" | sort -u || true)
  if [ -n "$foreign" ]; then
    echo "$archive defines names outside namespace stplan:"
    "$nm" --extern-only --defined-only -C "$archive" | sed -n 's/^[0-9a-f]* [A-Za-z] //p' |
      grep -Fxf <(c++filt <<<"$foreign") | sort -u
    status=1
  else
    echo "$(basename "$archive"): every name it defines is of namespace stplan or the standard library"
  fi
done
exit $status

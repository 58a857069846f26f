#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: the bundled Data/ files
# and small cases of the kinds the tests use (edge cases of each format). Run from anywhere;
# existing seeds of the same names are overwritten, others are left alone.
set -euo pipefail
cd "$(dirname "$0")"
data=../Data

seed() {  # seed TARGET NAME CONTENTS (printf format)
  mkdir -p "corpus/$1"
  # shellcheck disable=SC2059
  printf -- "$3" >"corpus/$1/$2"
}

cp "$data/moves.txt" corpus/moves/bundled
seed moves one_per_class '2;1;0;0;0\n2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4'
seed moves blank_before_semicolon '2 ;1;0;0;0\n'
seed moves spread_over_lines '2;\n1;\n 0;0;0\n\n\n2;1;0;1;1 2;1;0;2;2\t2;1;0;3;3\n2;1;0;4;4\n'
seed moves out_of_range '200;-129;0;5;-1\n'
seed moves trailing_text '2;1;0;0;0\nx\n'
seed moves empty ''

cp "$data/velocities.txt" corpus/velocities/bundled
seed velocities one_line '2 4 6 8 10'
seed velocities six_values '1\n2\n3\n4\n5\n6\n'
seed velocities too_large '65536\n-1\n0\n0\n0\n'

cp "$data/obstacles.txt" corpus/obstacles/bundled
seed obstacles short_of_count 'N:6\n1;2;3\n4 ;5;6\n'
seed obstacles header_only 'N: 0'
seed obstacles huge_count 'N:700000000\n1;1;1\n'
seed obstacles bad_header 'n:1\n1;1;1\n'
seed obstacles wide_values 'N:2\n2147483648;-2147483649;0\n-5;99999;-7\n'

{ printf '\002\010\010\010\010'; cat "$data/collision_paths.txt"; } >corpus/swept_paths/bundled
seed swept_paths bases '\000\000\000\000\000010\n0x10;010;-0X1f\n08;1;1\n0\n0\n0\n0\n'
seed swept_paths empty '\001\000\000\000\000'
seed swept_paths stuck '\000\000\000\000\0003\n1;2;3\nx;1;1\n'
seed swept_paths count_too_large '\000\000\000\000\00065536\n'
seed swept_paths surplus_chunk '\000\000\000\000\0000\n0\n0\n0\n0\n0\n'

for f in moves velocities obstacles; do cat "$data/$f.txt"; printf '|'; done \
  >corpus/run/bundled
cat "$data/collision_paths.txt" >>corpus/run/bundled
seed run missing_files '2;1;0;0;0\n'
seed run no_obstacles "$(cat "$data/moves.txt")|1 2 3 4 5|N:0|$(cat "$data/collision_paths.txt")"
seed run one_move_each \
  '2;1;0;0;0\n2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n|1 2 3 4 5|N:2\n80;20;16\n0;0;0\n|1\n0;0;0\n1\n0;0;0\n1\n0;0;0\n1\n0;0;0\n1\n0;0;0\n'

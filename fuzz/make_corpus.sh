#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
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

# Seeds longer than the swept-path reader's 64 KiB block, whose records, blank runs and long
# numbers cross the block's edge, in the forms the format allows.
python3 - <<'PYTHON'
import random

def chunks(form, count=5, points=2800):
    rng = random.Random(7)
    def number(value):
        if form == "hex":
            return ("-" if value < 0 else "") + hex(abs(value))
        if form == "octal":
            return ("-" if value < 0 else "") + ("0" + oct(abs(value))[2:] if value else "0")
        return str(value)
    lines = []
    for _ in range(count):
        lines.append(number(points))
        for i in range(points):
            lines.append(";".join(number(v) for v in (5 * i, rng.randint(-40, 40), i % 200)))
    return "\n".join(lines) + "\n"

def at_edge(text, insert, edge=65536):
    cut = text.index("\n", edge - 8) + 1
    return text[:cut] + insert + text[cut:]

plain = chunks("plain")
seeds = {
    "swept_paths/past_block_edge": plain,
    "swept_paths/past_block_edge_hex": chunks("hex"),
    "swept_paths/past_block_edge_octal": chunks("octal"),
    "swept_paths/past_block_edge_no_final_newline": plain[:-1],
    "swept_paths/past_block_edge_crlf": plain.replace("\n", "\r\n"),
    "swept_paths/blank_run_at_block_edge": at_edge(plain, " " * 300 + "\n\t\n"),
    "swept_paths/long_number_at_block_edge": at_edge(plain, "0" * 400 + "7;1;2\n"),
    "swept_paths/unreadable_past_block_edge": at_edge(plain, "1;2\n") + "x\n",
}
for name, text in seeds.items():
    with open("corpus/" + name, "w") as out:
        out.write("\0\0\0\0\0" + text)

moves = "2;1;0;0;0\n2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n"
with open("corpus/run/past_block_edge", "w") as out:
    out.write(moves + "|1 2 3 4 5|N:2\n80;20;16\n0;0;0\n|" + chunks("hex"))
PYTHON

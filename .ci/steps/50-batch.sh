#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A small batch: 40 generated scenarios through stplan-batch in both collision modes on 4
# threads. Fails unless every folder ran, every record is there, the records are those of runs
# that load their primitives each, and the shards merge into the whole batch.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BATCH_BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seed in $(seq 1 40); do
  "$build/tools/stplan-gen" --random=$((seed * 5)) --seed="$seed" "$work/scenario-$seed" >/dev/null
done
ls -d "$work"/scenario-* >"$work/folders.txt"
"$build/batch/stplan-batch" --jobs=4 --collision=both --no-times --folders="$work/folders.txt" \
  -o "$work/whole.jsonl" --summary
test "$(wc -l <"$work/whole.jsonl")" -eq 80
# The folders share one vehicle model: loading it for each folder gives the same bytes.
"$build/batch/stplan-batch" --jobs=4 --collision=both --no-times --share-memory=0 \
  --folders="$work/folders.txt" | cmp - "$work/whole.jsonl"
for shard in 0 1 2; do
  "$build/batch/stplan-batch" --jobs=2 --collision=both --no-times --shard=$shard/3 \
    --folders="$work/folders.txt" -o "$work/shard-$shard.jsonl"
done
cat "$work"/shard-{0,1,2}.jsonl | sort -s -t: -k2,2n | cmp - "$work/whole.jsonl"
"$build/batch/stplan-batch" merge "$work"/shard-{2,0,1}.jsonl | cmp - "$work/whole.jsonl"
echo "batch: 80 records, the same without sharing, shards merge into the whole"

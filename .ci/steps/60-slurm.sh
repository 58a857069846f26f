#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Scale-out on a real scheduler: a one-node Slurm cluster of its own (a generated munge key, a
# slurm.conf in a temporary folder, its own ports), a job array of four shards of a generated
# batch and a merge job that waits for it, as the README shows them. The merged records must be,
# byte for byte, those of the batch on one machine; a merge with a shard missing must fail naming
# what is missing. The daemons are stopped whatever happens. Skipped, saying so, only where Slurm
# cannot run at all: without its programs, or not as root (its node daemon starts jobs as root).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$(realpath "${BATCH_BUILD_DIR:-build}")
batch=$build/batch/stplan-batch
skip() {
  echo "slurm: skipped: $*"
  exit 0
}
for tool in munged munge slurmctld slurmd sbatch scontrol sinfo squeue scancel; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "the Slurm daemons must run as root"

work=$(mktemp -d)
chmod 755 "$work"
daemons=()
array=
stop_cluster() {
  set +e
  [ -n "$array" ] && scancel "$array" 2>/dev/null
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM HUP

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Prints the last lines of the daemons' logs and fails.
fail() {
  echo "slurm: $*" >&2
  tail -n 20 "$work"/log/* >&2 || true
  exit 1
}

# munge: a key of its own, its socket in the temporary folder.
mkdir -m 700 "$work/munge"
mkdir "$work/state" "$work/spool" "$work/log" "$work/runs"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/log/munged.log" 2>>"$work/log/munged.log" &
daemons+=($!)
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
munge -n -S "$socket" | unmunge -S "$socket" >/dev/null || fail "munge does not answer"

export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=stplanci
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName=stplanci NodeHostname=$(hostname) NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=ci Nodes=stplanci Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -i 2>>"$work/log/slurmctld.err" &
daemons+=($!)
slurmd -D -N stplanci 2>>"$work/log/slurmd.err" &
daemons+=($!)
for _ in $(seq 100); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 0.2
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || fail "the node did not come up"

# The batch: 200 generated scenarios (or SLURM_BATCH_SCENARIOS, 20 or more), both collision
# modes.
scenarios=${SLURM_BATCH_SCENARIOS:-200}
cd "$work/runs"
for seed in $(seq 1 "$scenarios"); do
  "$build/tools/stplan-gen" --random=$((seed % 50 * 10)) --seed="$seed" "scenario-$seed" >/dev/null
done
ls -d scenario-* >folders.txt
# Milliseconds since start.
since() { echo $((($(date +%s%N) - $1) / 1000000)); }
start=$(date +%s%N)
"$batch" --folders=folders.txt --collision=both --no-times --jobs=4 -o whole.jsonl
one_machine=$(since "$start")
start=$(date +%s%N)
"$batch" --folders=folders.txt --collision=both --no-times --jobs=1 -o whole-1.jsonl
one_job=$(since "$start")
cmp whole.jsonl whole-1.jsonl

# The README's array script and merge job.
cat >shards.sh <<EOF
#!/bin/sh
#SBATCH --array=0-3
#SBATCH --cpus-per-task=1
"$batch" --folders=folders.txt --collision=both --no-times --jobs="\$SLURM_CPUS_PER_TASK" \\
  --shard=slurm -o "shard-\$SLURM_ARRAY_TASK_ID.jsonl"
EOF
start=$(date +%s%N)
array=$(sbatch --parsable --output=slurm-%A_%a.out shards.sh)
timeout 300 sbatch --wait --dependency=afterok:"$array" --output=merge.out \
  --wrap "'$batch' merge shard-*.jsonl -o results.jsonl --summary" >/dev/null &
merge_job=$!
# The array's own time: until its last task has left the queue.
while [ -n "$(squeue -h -j "$array" 2>/dev/null)" ]; do sleep 0.05; done
array_time=$(since "$start")
wait "$merge_job" || fail "the array or the merge job failed: $(cat slurm-*.out merge.out 2>/dev/null)"
cluster=$(since "$start")
array=
ls shard-0.jsonl shard-1.jsonl shard-2.jsonl shard-3.jsonl >/dev/null
cmp results.jsonl whole.jsonl || fail "the merged shards differ from the batch on one machine"
awk -v n="$scenarios" '$1 == "probes" && $2 == n && $3 == 0 { found = 1 } END { exit !found }' \
  merge.out || fail "no summary of the merged records: $(cat merge.out)"

# A shard missing: the merge names what is missing and writes nothing.
status=0
"$batch" merge shard-0.jsonl shard-1.jsonl shard-3.jsonl -o partial.jsonl 2>missing.err || status=$?
[ "$status" -eq 1 ] || fail "a merge with a shard missing ended with $status"
expected="stplan-batch merge: $(((scenarios + 1) / 4 * 2)) records of the batch of $scenarios"
expected+=" folders are missing: positions"
expected+=" 2 (probes), 2 (full), 6 (probes), 6 (full), 10 (probes), 10 (full), 14 (probes),"
expected+=" 14 (full), 18 (probes), 18 (full), ..."
[ "$(cat missing.err)" = "$expected" ] || fail "unexpected message: $(cat missing.err)"
[ ! -e partial.jsonl ] || fail "a failed merge wrote its output"

echo "slurm: 4-task array of $((2 * scenarios)) runs merged into the whole batch byte for byte" \
  "(array ${array_time} ms, with the merge job ${cluster} ms; one machine ${one_machine} ms" \
  "with 4 jobs, ${one_job} ms with 1)"

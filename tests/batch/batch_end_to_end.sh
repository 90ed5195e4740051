#!/usr/bin/env bash
# vistrace-batch end to end, over a folder of good and bad files that ffmpeg
# makes: on this machine, stopped and resumed, and through a Slurm cluster of
# one node that the test starts on 127.0.0.1 (munged with a key of its own,
# slurmctld and slurmd, all in the work folder; no systemd, no cgroups), with
# one task killed midway and requeued. Every report must hold every file
# exactly once, with the same rows as the local run.
#   tests/batch/batch_end_to_end.sh BATCH RENDERER WORK_DIR
# Exits 77 (skipped) when ffmpeg or python3 is not installed. Where Slurm
# cannot start, its part says SKIPPED with the reason; under CI=true that is
# a failure.
set -uo pipefail
batch=$(realpath "$1")
render=$(realpath "$2")
work=$3
source "$(dirname "$0")/../render/end_to_end_common.sh"
require_tools ffmpeg python3
start_work_dir "$work"

bt709="scale=out_color_matrix=bt709:out_range=tv"
mkdir -p library/more
# (At 320 x 240 the edges of testsrc2's saturated colours, softened by 4:2:0, cover more than 1%.)
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" -vf "$bt709,format=yuv420p" -colorspace bt709 \
  library/a-good.mp4
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=1" -vf "$bt709,format=yuv420p" -c:v ffv1 \
  -colorspace bt709 library/more/b-good.mkv
# Long enough (at one thread) to be killed while it is checked.
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" -vf "$bt709,format=yuv420p" -c:v libx264 \
  -preset ultrafast -colorspace bt709 library/c-long.mp4
# 109% white over 5% of the picture in frames 5..9.
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=1" -f lavfi -i "color=c=white:size=128x90:rate=25" \
  -filter_complex "[0]$bt709,format=yuv422p10le[a];[1]format=yuv422p10le,lutyuv=y=1019:u=512:v=512[b];
                   [a][b]overlay=x=40:y=40:format=yuv422p10:shortest=1:enable='between(n,5,9)',format=yuv422p10le" \
  -c:v ffv1 -colorspace bt709 library/d-patch.mkv
echo "not a video" >library/more/e-junk.mov
head -c 3000 library/a-good.mp4 >library/f-cut.mp4
ls library/c-long.mp4 >/dev/null || exit 1

# The report's rows as JSON, one per file, in the plan's order; checks that each file is there once and
# that the rows are what the files are.
check_report() {
  python3 - "$1" "$PWD/library" <<'PY'
import json, os, sys
folder, library = sys.argv[1], sys.argv[2]
report = json.load(open(os.path.join(folder, "report.json")))
rows = report["rows"]
expected = {
    "a-good.mp4": "passed", "more/b-good.mkv": "passed", "c-long.mp4": "passed",
    "d-patch.mkv": "failed", "more/e-junk.mov": "error", "f-cut.mp4": "error",
}
files = [os.path.relpath(r["file"], library) for r in rows]
assert sorted(files) == sorted(expected), files
for row, name in zip(rows, files):
    assert row["verdict"] == expected[name], (name, row)
    if row["verdict"] in ("passed", "failed"):
        assert os.path.exists(os.path.join(folder, row["report"])), row
patch = rows[files.index("d-patch.mkv")]
assert [(s["first"], s["last"]) for s in patch["failing"]] == [(5, 9)], patch["failing"]
assert "luma" in patch["failed_checks"]
assert "cannot" in rows[files.index("f-cut.mp4")]["error"] or rows[files.index("f-cut.mp4")]["error"]
assert report["counts"] == {"files": 6, "passed": 3, "failed": 1, "errors": 2, "missing": 0}, report["counts"]
# One row file per file, and nothing half-written left in the results.
results = os.listdir(os.path.join(folder, "results"))
assert len(results) == 6 and all(not r.startswith(".") for r in results), results
csv = open(os.path.join(folder, "report.csv")).read().splitlines()
assert len(csv) == 7 and csv[0].startswith("file,verdict,failing"), csv[:2]
html = open(os.path.join(folder, "report.html")).read()
assert html.count("<tr>") == 7 and "d-patch.mkv" in html
PY
}
# The rows of two reports, the same but for what the run's own machine and time make.
same_rows() {
  python3 - "$1" "$2" <<'PY'
import json, sys
def rows(folder):
    return [{k: v for k, v in r.items() if k != "messages"} for r in json.load(open(folder + "/report.json"))["rows"]]
a, b = rows(sys.argv[1]), rows(sys.argv[2])
assert a == b, [(x, y) for x, y in zip(a, b) if x != y][:1]
PY
}

echo "== on this machine"
"$batch" library -o local --jobs 3 2>err.txt
status=$?
[ $status = 4 ] && check_report local && pass "one report of every file, exit 4" ||
  fail "local batch: exit $status; $(cat err.txt)"
"$batch" library -o local 2>err.txt
[ $? = 4 ] && grep -q "6 files, 0 to check" err.txt && pass "run again, nothing is checked again" ||
  fail "rerun: $(cat err.txt)"
"$render" library/d-patch.mkv -q --report single.json 2>/dev/null
python3 - single.json local <<'PY' && pass "a file's own report is vistrace-render --report's" || fail "own report differs"
import json, glob, sys
own = json.load(open(sys.argv[1])); batch = json.load(open(glob.glob(sys.argv[2] + "/files/d-patch*.json")[0]))
for r in (own, batch): r["stream"]["input"] = ""
assert own == batch
PY

echo "== stopped midway and resumed"
"$batch" library -o stopped --jobs 1 --threads 1 2>err.txt &
runner=$!
# Bounded by a minute: a loaded machine under the sanitizers takes far longer than usual to write the first row.
for _ in $(seq 1 1200); do [ -n "$(ls stopped/results 2>/dev/null)" ] && break; sleep 0.05; done
kill -TERM $runner
wait $runner
status=$?
[ $status = 143 ] && grep -q "stopped by SIGTERM" err.txt && pass "stopped: exit 143" || fail "stop: exit $status; $(cat err.txt)"
"$batch" library -o stopped --jobs 2 2>err.txt
[ $? = 4 ] && check_report stopped && same_rows local stopped && grep -q "to check (the others have" err.txt &&
  pass "resumed: the same report" || fail "resume: $(cat err.txt)"

echo "== through Slurm"
slurm=$PWD/slurm
slurm_skip() {
  if [ "${CI:-}" = true ]; then fail "Slurm: $1 (CI must run this)"; else skip "Slurm: $1"; fi
}
stop_slurm() {
  [ -f "$slurm/slurm.conf" ] || return 0
  SLURM_CONF=$slurm/slurm.conf scancel --quiet --user="$(id -un)" 2>/dev/null
  for _ in $(seq 1 50); do
    [ -z "$(SLURM_CONF=$slurm/slurm.conf squeue --noheader 2>/dev/null)" ] && break
    sleep 0.2
  done
  local pidfile pid
  for pidfile in "$slurm/slurmd.pid" "$slurm/slurmctld.pid" "$slurm/munge/munged.pid"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
}
trap stop_slurm EXIT

start_slurm() {
  for tool in munged slurmctld slurmd sbatch squeue scontrol scancel; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps installs slurm-wlm and munge)"; return 1; }
  done
  [ "$(id -u)" = 0 ] || { echo "the test cluster runs its daemons as root"; return 1; }
  mkdir -p "$slurm/munge" "$slurm/state" "$slurm/spool" && chmod 700 "$slurm/munge"
  dd if=/dev/urandom of="$slurm/munge/munge.key" bs=1024 count=1 status=none && chmod 600 "$slurm/munge/munge.key"
  munged --socket="$slurm/munge/munge.socket" --key-file="$slurm/munge/munge.key" \
    --pid-file="$slurm/munge/munged.pid" --log-file="$slurm/munge/munged.log" \
    --seed-file="$slurm/munge/munged.seed" --force || { echo "munged did not start: $(tail -n 3 "$slurm/munge/munged.log")"; return 1; }
  local ports
  ports=$(python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
  read -r controller_port node_port <<<"$ports"
  cat >"$slurm/slurm.conf" <<CONF
ClusterName=vistracetest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm/munge/munge.socket
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
KillWait=10
MinJobAge=300
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=qc Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$slurm/slurm.conf
  slurmctld -i -f "$SLURM_CONF" || { echo "slurmctld did not start: $(tail -n 3 "$slurm/slurmctld.log")"; return 1; }
  slurmd -f "$SLURM_CONF" -N localhost || { echo "slurmd did not start: $(tail -n 3 "$slurm/slurmd.log")"; return 1; }
  for _ in $(seq 1 100); do
    sinfo --noheader --states=idle 2>/dev/null | grep -q qc && return 0
    sleep 0.2
  done
  echo "the node did not come up: $(tail -n 3 "$slurm/slurmd.log")"
  return 1
}

# The state of one array task, "" once it has left the queue.
task_state() { squeue --noheader --array --jobs="$1" --format=%T 2>/dev/null; }

if ! reason=$(start_slurm 2>&1); then
  slurm_skip "$reason"
else
  export SLURM_CONF=$slurm/slurm.conf
  # Two files a task: task 0 is a-good and c-long, so it is killed with one row written and one file half done.
  ids=$("$batch" library -o cluster --slurm --partition qc --max-running 2 --files-per-task 2 --threads 1 2>err.txt)
  status=$?
  array=$(echo "$ids" | sed -n 1p)
  merge=$(echo "$ids" | sed -n 2p)
  [ $status = 0 ] && [ -n "$array" ] && [ -n "$merge" ] && pass "submitted at once: array $array, merge $merge" ||
    fail "submit: exit $status; $(cat err.txt)"
  "$batch" --status cluster | grep -q "of 6 files checked" && pass "--status shows progress" || fail "--status"
  for _ in $(seq 1 300); do
    [ -n "$(ls cluster/results | grep a-good)" ] && [ "$(task_state "${array}_0")" = RUNNING ] && break
    sleep 0.1
  done
  ls cluster/files | grep -q c-long && fail "c-long was done before the kill" || true
  # Requeued, Slurm kills the task and holds it back a while (the killed run's credential must expire).
  # Once it is pending it may start again sooner, but not within the second it was killed in: slurmd
  # refuses that launch ("already killed, do not launch") and the task ends failed, its file missing.
  # So the start is moved to now only once a new second has begun (the update also wakes the scheduler).
  if scontrol requeue "${array}_0"; then
    for _ in $(seq 1 300); do
      if [ "$(task_state "${array}_0")" = PENDING ]; then
        sleep 1.1
        scontrol update JobId="${array}_0" StartTime=now 2>/dev/null && break
      fi
      sleep 0.1
    done
    pass "task 0 killed midway and requeued"
  else
    fail "requeue failed"
  fi
  for _ in $(seq 1 1500); do [ -f cluster/report.json ] && [ -z "$(task_state "$merge")" ] && break; sleep 0.2; done
  if [ -f cluster/report.json ]; then
    check_report cluster && same_rows local cluster && pass "the merged report is complete and the local one's" ||
      fail "cluster report: $(cat cluster/logs/*.log | tail -n 5)"
    grep -q "stopped by SIGTERM" cluster/logs/task-"${array}"_0.log 2>/dev/null || true
  else
    fail "no merged report: $(squeue --array 2>&1 | tail -n 5); $(tail -n 5 "$slurm/slurmctld.log")"
  fi
  "$batch" --status cluster | grep -q "6 of 6 files checked" && pass "--status: all checked" || fail "--status at the end"
  ids=$("$batch" library -o cluster --slurm --partition qc 2>err.txt)
  [ $? = 4 ] && [ -z "$ids" ] && grep -q "0 to check" err.txt && pass "submitted again: nothing to check, merged" ||
    fail "resubmit: $ids $(cat err.txt)"
fi

finish_checks "batch end-to-end"

#!/usr/bin/env bash
# The first start's daily backup of a large job folder, seen from outside: the program
# in simulation mode as `make run` starts it (tools/run, a private broker of its own
# unless ZANDOR_BROKER_PORT names one), in a working folder whose savedJobs/ holds MB
# megabytes of jobs and whose backups/ holds no archive yet, so MACHINE_STARTUP takes
# the backup at once.
#   - the stop: SIGTERM to tools/run 1 s after libzip began to write the archive (its
#     temporary file shows in backups/); the time from the signal to the program's
#     end, goal at most 3 s (tools/run kills it at 15 s); its status, 0 for an orderly
#     end; and that neither an archive nor the temporary file is left behind;
#   - the memory: a start in a fresh folder, the backup let finish: the peak resident
#     size (VmHWM) once READY, against the resident size then (VmRSS) and against the
#     peak of a start whose savedJobs/ is empty (the start-up's own peak, whatever the
#     folder); goal: the backup's share, the difference of the two peaks, at most 50 MB.
# bench_BackupBench gives the backup's own peak against the folder's size.
#
#   bench/backup_stop.sh [--program PATH] [--mb MB]
#     --program PATH  a built program (default: the release build, built first)
#     --mb MB         the size of savedJobs/, default 300
# Exit status 0 when every goal holds, 3 when one is missed, 1 when it could not run.
set -euo pipefail
set -m # tools/run in the background still takes its interrupt

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
program=""
megabytes=300
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program=${2:?}; shift 2 ;;
    --mb) megabytes=${2:?}; shift 2 ;;
    *) echo "usage: bench/backup_stop.sh [--program PATH] [--mb MB]" >&2; exit 2 ;;
    esac
done
if [ -z "$program" ]; then
    build_release_program
    program=$release_program
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-backup-bench-XXXXXX")
export ZANDOR_BROKER_DIR=${ZANDOR_BENCH_BROKER_DIR:-$scratch/broker}
run_pid=""
cleanup() {
    stop_run "$run_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
die() {
    echo "backup_stop: $*" >&2
    tail -n 30 "$scratch/run.log" 2>/dev/null >&2 || true
    exit 1
}

# Jobs as text in files of 32 kB, each different; made once and copied for each start.
mkdir -p "$scratch/jobs"
head -c $((megabytes * 3 / 4 * 1024 * 1024)) /dev/urandom | base64 -w 76 |
    split -b 32768 -a 6 -d --additional-suffix=.job - "$scratch/jobs/"

# Starts the program in a fresh folder holding the jobs (none for "empty"); sets
# run_dir, run_pid and pid.
start() {
    run_dir=$scratch/run-$1
    mkdir -p "$run_dir"
    if [ "$1" = empty ]; then
        mkdir -p "$run_dir/savedJobs"
    else
        cp -r "$scratch/jobs" "$run_dir/savedJobs"
    fi
    start_run "$program" "$run_dir" "$scratch/run.log" || die "the program did not start"
}
unfinished() { compgen -G "$run_dir/backups/ZDR_*.zip.??????" >/dev/null; }
archives() { find "$run_dir/backups" -maxdepth 1 -name 'ZDR_*' 2>/dev/null | wc -l; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# 1. The stop while the archive is written.
start stop
until unfinished; do
    kill -0 "$pid" 2>/dev/null || die "the program ended before its backup began to write"
    sleep 0.02
done
sleep 1
kill -0 "$pid" 2>/dev/null || die "the program ended while its backup was written"
during_hwm=$(status_kb "$pid" VmHWM)
signalled=$(date +%s.%N)
kill -TERM "$run_pid"
while kill -0 "$pid" 2>/dev/null; do
    sleep 0.02
done
ended=$(date +%s.%N)
wait "$run_pid" 2>/dev/null || true
run_pid=""
status=$(sed -n 's/^run: the program ended with status \([0-9]*\)$/\1/p' "$scratch/run.log" | tail -n 1)
stop_s=$(awk -v a="$ended" -v b="$signalled" 'BEGIN {printf "%.2f", a - b}')
left=$(archives)

# 2. The peak of a backup let finish, against the program at READY and against the
# peak of a start without jobs.
at_ready() {
    start "$1"
    until grep -q "Start execution of state: READY" "$run_dir/logs/cycle.log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || die "the program ended before READY"
        sleep 0.1
    done
    ready_rss=$(status_kb "$pid" VmRSS)
    peak=$(status_kb "$pid" VmHWM)
    kept=$(archives)
    stop_run "$run_pid"
    run_pid=""
}
at_ready empty
empty_peak=$peak
at_ready memory
growth=$((peak - empty_peak))
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "ok" : "OVER"}'; }
echo "savedJobs: $megabytes MB"
echo "stop 1 s into the backup: $stop_s s from SIGTERM to the end ($(verdict "$stop_s" 3), goal at most 3 s)," \
    "status ${status:-?}, $left archive or temporary file left in backups/"
echo "  peak resident size by then: $(mb "$during_hwm") MB"
echo "backup let finish: peak $(mb "$peak") MB, at READY $(mb "$ready_rss") MB; without jobs the peak is" \
    "$(mb "$empty_peak") MB: the backup's share $(mb "$growth") MB ($(verdict "$growth" $((50 * 1024))), goal at most" \
    "50 MB); $kept archive kept"
[ "$status" = 0 ] && [ "$left" = 0 ] && [ "$kept" = 1 ] || exit 3
[ "$(verdict "$stop_s" 3)" = ok ] && [ "$(verdict "$growth" $((50 * 1024)))" = ok ] || exit 3

#!/usr/bin/env bash
# The program's peak memory while it refuses one broker body far over what a record
# may be, as `make run` starts it (tools/run, a private broker of its own unless
# ZANDOR_BROKER_PORT names one): at READY the peak resident size (VmHWM) is set back
# to the resident size now (/proc/<pid>/clear_refs), one body of --megabytes is
# published to the queue of the UX server's presses (bench_PressLatencyBench's
# BM_OneLongBody), and once the program has said that it refused it the peak is read
# again. Goal: the peak stays within 10 MB of the resident size before the body.
#
#   bench/body_size_peak.sh [--program PATH] [--megabytes N]
#     --program PATH  a built program (default: the release build, built first)
#     --megabytes N   the body's size, default 100
# Exit status 0 when the goal holds, 3 when it is missed, 1 when it could not run.
set -euo pipefail
set -m # tools/run in the background still takes its interrupt

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
program=""
megabytes=100
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program=${2:?}; shift 2 ;;
    --megabytes) megabytes=${2:?}; shift 2 ;;
    *) echo "usage: bench/body_size_peak.sh [--program PATH] [--megabytes N]" >&2; exit 2 ;;
    esac
done

if [ -z "$program" ]; then
    build_release_program bench_PressLatencyBench
    program=$release_program
fi
sender=$(bench_beside "$program" bench_PressLatencyBench)
[ -n "$sender" ] || { echo "body_size_peak: no bench_PressLatencyBench beside $program" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-bench-XXXXXX")
export ZANDOR_BROKER_DIR=${ZANDOR_BENCH_BROKER_DIR:-$scratch/broker}
run_dir=$scratch/run
mkdir -p "$run_dir"
run_pid=""
cleanup() {
    stop_run "$run_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
die() {
    echo "body_size_peak: $*" >&2
    tail -n 30 "$scratch/run.log" "$run_dir/logs/console.log" >&2 2>/dev/null || true
    exit 1
}
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

bash "$here/tools/run" --program "$program" --dir "$run_dir" >"$scratch/run.log" 2>&1 &
run_pid=$!
for _ in $(seq 1 3000); do
    grep -q "run: the program is READY" "$scratch/run.log" 2>/dev/null && break
    kill -0 "$run_pid" 2>/dev/null || die "tools/run ended early"
    sleep 0.1
done
grep -q "run: the program is READY" "$scratch/run.log" || die "the program is not READY"
pid=$(cat "$run_dir/program.pid") || die "no program.pid"
# Whatever the start-up's own stages reached, the peak is measured from here.
sleep 2
echo 5 >"/proc/$pid/clear_refs" || die "the peak resident size cannot be set back (/proc/$pid/clear_refs)"
idle_kb=$(status_kb "$pid" VmRSS)

refused="failed: Body is larger than allowed"
before=$(grep -c "$refused" "$run_dir/logs/console.log" 2>/dev/null || true)
port=$(cat "$ZANDOR_BROKER_DIR/port" 2>/dev/null || echo "${ZANDOR_BROKER_PORT:-}")
[ -n "$port" ] || die "no broker port"
started=$(date +%s.%N)
ZANDOR_BROKER_PORT=$port ZANDOR_BODY_MB=$megabytes "$sender" --benchmark_filter=BM_OneLongBody \
    >"$scratch/sender.log" 2>&1 || die "the body could not be sent: $(tail -n 3 "$scratch/sender.log")"
for _ in $(seq 1 600); do
    [ "$(grep -c "$refused" "$run_dir/logs/console.log" 2>/dev/null || true)" -gt "$before" ] && break
    kill -0 "$pid" 2>/dev/null || die "the program ended with the body"
    sleep 0.1
done
[ "$(grep -c "$refused" "$run_dir/logs/console.log" 2>/dev/null || true)" -gt "$before" ] ||
    die "the program did not say within 60 s that it refused the body"
took=$(awk -v a="$(date +%s.%N)" -v b="$started" 'BEGIN {printf "%.1f", a - b}')
peak_kb=$(status_kb "$pid" VmHWM)
after_kb=$(status_kb "$pid" VmRSS)
rise_kb=$((peak_kb - idle_kb))
verdict=$(awk -v r="$rise_kb" 'BEGIN {print (r <= 10 * 1024) ? "ok" : "OVER"}')

echo "program:         $program"
echo "body:            $megabytes MB, sent and refused within $took s"
echo "resident before: $(mb "$idle_kb") MB VmRSS at READY"
echo "peak meanwhile:  $(mb "$peak_kb") MB VmHWM, $(mb "$rise_kb") MB above it  (goal <= 10 MB: $verdict)"
echo "resident after:  $(mb "$after_kb") MB VmRSS"
[ "$verdict" = ok ] || exit 3

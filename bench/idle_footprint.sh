#!/usr/bin/env bash
# The program's start-up and idle footprint in simulation mode, as `make run` starts
# it (tools/run, a private broker of its own unless ZANDOR_BROKER_PORT names one):
#   - start-up: from the program's start to READY after its start-up reset, by the
#     time stamp of that line in what this run adds to logs/cycle.log (the log's writer
#     puts lines into the file up to a second after they were logged, so the moment
#     the line shows up there is not the moment of READY), goal at most 5.1 s on a
#     kept working folder; with the stages in between, from the logs' time stamps;
#   - idle at READY: its CPU use over a window (user + system time of all its
#     threads and of the programs it ran, /proc/<pid>/stat), goal at most 1 % of one core;
#   - its resident memory then (VmRSS, with the peak VmHWM), goal at most 60 MB;
#   - a burst as a UX server may send it (bench_PressLatencyBench's flood: 40,000
#     records on values nobody watches and bodies of 20 MB, refused), after which
#     the resident memory must be back within 10 MB of idle within 10 s.
#
#   - the wake-ups at idle (context switches of each thread, /proc/<pid>/task/*/status),
#     the busiest threads first, to tell which waits still wake while nothing happens.
#
#   bench/idle_footprint.sh [--program PATH] [--dir DIR] [--seconds N] [--settle N] [--no-burst] [--stacks]
#     --program PATH  a built program (default: the release build, built first)
#     --dir DIR       a working folder kept between runs, as the instrument keeps its
#                     own (default: a fresh one, removed afterwards)
#     --seconds N     the idle window, default 60
#     --settle N      seconds after READY before the window opens, default 1
#     --no-burst      leave the burst out
#     --stacks        name the threads that wake most by where they wait (gdb's
#                     backtrace of each, taken once after the window)
# Exit status 0 when every goal holds, 3 when one is missed, 1 when it could not run.
set -euo pipefail
set -m # tools/run in the background still takes its interrupt

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
program=""
run_dir=""
seconds=60
settle=1
burst=1
stacks=0
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program=${2:?}; shift 2 ;;
    --dir) run_dir=${2:?}; shift 2 ;;
    --seconds) seconds=${2:?}; shift 2 ;;
    --settle) settle=${2:?}; shift 2 ;;
    --no-burst) burst=0; shift ;;
    --stacks) stacks=1; shift ;;
    *) echo "usage: bench/idle_footprint.sh [--program PATH] [--dir DIR] [--seconds N] [--settle N] [--no-burst] [--stacks]" >&2
       exit 2 ;;
    esac
done

if [ -z "$program" ]; then
    build_release_program bench_PressLatencyBench
    program=$release_program
fi
# The UX server's stand-in for the burst, from the program's own build.
flood=""
if [ "$burst" = 1 ]; then
    flood=$(bench_beside "$program" bench_PressLatencyBench)
fi
if [ "$burst" = 1 ] && [ -z "$flood" ]; then
    echo "idle_footprint: no bench_PressLatencyBench beside $program for the burst (or --no-burst)" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-bench-XXXXXX")
export ZANDOR_BROKER_DIR=${ZANDOR_BENCH_BROKER_DIR:-$scratch/broker}
[ -n "$run_dir" ] || run_dir=$scratch/run
mkdir -p "$run_dir"
run_dir=$(cd "$run_dir" && pwd)
rm -f "$run_dir/program.pid"
run_pid=""
cleanup() {
    stop_run "$run_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
die() {
    echo "idle_footprint: $*" >&2
    tail -n 30 "$scratch/run.log" "$run_dir/logs/console.log" >&2 2>/dev/null || true
    exit 1
}

ticks=$(getconf CLK_TCK)
uptime_s() { cut -d' ' -f1 /proc/uptime; }
# Field n (as proc(5) numbers them) of /proc/<pid>/stat; the name in brackets may hold spaces.
stat_field() { sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f$(($2 - 2)); }
cpu_ticks() { echo $(($(stat_field "$1" 14) + $(stat_field "$1" 15))); }
# The programs it ran and waited for (fields 16 and 17): their time is the idle
# program's cost too, on the instrument's one small board.
child_ticks() { echo $(($(stat_field "$1" 16) + $(stat_field "$1" 17))); }

# A kept folder's logs go on from the last run: only what this run adds counts.
log_offset=$(stat -c %s "$run_dir/logs/cycle.log" 2>/dev/null || echo 0)
machine_offset=$(stat -c %s "$run_dir/logs/machine.log" 2>/dev/null || echo 0)
bash "$here/tools/run" --program "$program" --dir "$run_dir" >"$scratch/run.log" 2>&1 &
run_pid=$!
for _ in $(seq 1 1500); do
    [ -s "$run_dir/program.pid" ] && break
    kill -0 "$run_pid" 2>/dev/null || die "tools/run ended early"
    sleep 0.1
done
pid=$(cat "$run_dir/program.pid" 2>/dev/null) || die "the program did not start"
started=$(awk -v t="$(stat_field "$pid" 22)" -v hz="$ticks" 'BEGIN {printf "%.3f", t / hz}')
# The same moment on the wall clock, which the logs' time stamps use: the start in
# clock ticks since boot, moved by how long ago that was.
started_wall=$(awk -v now="$(date +%s.%N)" -v up="$(uptime_s)" -v s="$started" 'BEGIN {printf "%.3f", now - (up - s)}')
# READY after the start-up's reset, as the cycle's log of this run tells it.
is_ready() {
    # A log started anew (rotated away at start-up) is this run's from its first line.
    [ "$(stat -c %s "$run_dir/logs/cycle.log" 2>/dev/null || echo 0)" -ge "$log_offset" ] || log_offset=0
    tail -c +$((log_offset + 1)) "$run_dir/logs/cycle.log" 2>/dev/null |
        awk '/Start execution of state: RESET/ {reset = 1} reset && /Start execution of state: READY/ {found = 1}
             END {exit !found}'
}
until is_ready; do
    kill -0 "$pid" 2>/dev/null || die "the program ended before READY"
    sleep 0.02
done
# The wall-clock second (with its milliseconds) of a log line's time stamp,
# "MM/DD/YYYY HH:MM:SS.mmm" in the program's local time.
stamp_s() { [ -z "$1" ] || date -d "$1" +%s.%N | cut -c1-14; }
# The time stamp of the first line after `from` in a log (from a byte offset) that
# matches a pattern, after a line that matches `after` when one is given.
log_stamp() {
    # awk's early exit closes the pipe on tail: not a failure of this script.
    { tail -c +$(($2 + 1)) "$run_dir/logs/$1" 2>/dev/null || true; } |
        awk -v want="$3" -v after="${4:-}" 'after == "" {seen = 1}
            seen && $0 ~ want {print $1 " " $2; exit}
            after != "" && $0 ~ after {seen = 1}' || true
}
[ "$(stat -c %s "$run_dir/logs/machine.log" 2>/dev/null || echo 0)" -ge "$machine_offset" ] || machine_offset=0
at_machine=$(stamp_s "$(log_stamp machine.log "$machine_offset" 'Machine: ----------')")
at_created=$(stamp_s "$(log_stamp cycle.log "$log_offset" 'Cycle created')")
at_cycle=$(stamp_s "$(log_stamp cycle.log "$log_offset" 'Cycle started')")
at_reset=$(stamp_s "$(log_stamp cycle.log "$log_offset" 'Start execution of state: RESET')")
at_ready=$(stamp_s "$(log_stamp cycle.log "$log_offset" 'Start execution of state: READY' 'Start execution of state: RESET')")
[ -n "$at_ready" ] || die "no time stamp on the READY line"
startup=$(awk -v a="$at_ready" -v b="$started_wall" 'BEGIN {printf "%.2f", a - b}')
# The stages in between, each from the one before (blank where a line is missing).
stage() { awk -v a="$2" -v b="$1" 'BEGIN {if (a == "" || b == "") print "?"; else printf "%.2f", a - b}'; }
stages="to the machine $(stage "$started_wall" "$at_machine") s (the 3 s pause in it), machine and cycle built $(stage "$at_machine" "$at_created") s,"
stages="$stages HMI and broker $(stage "$at_created" "$at_cycle") s (the 1 s pause in it),"
stages="$stages to RESET $(stage "$at_cycle" "$at_reset") s (0.1 s), RESET $(stage "$at_reset" "$at_ready") s (0.5 s)"

# Each thread's id, name and CPU ticks (user + system: fields 14 and 15, the 11th and
# 12th after the state), to tell where an idle program spends its time.
thread_ticks() {
    local task
    for task in /proc/"$1"/task/*; do
        sed -n 's/^\([0-9]*\) (\(.*\)) [A-Za-z] \(.*\)$/\1 \2\t\3/p' "$task/stat" 2>/dev/null |
            awk -F'\t' '{split($2, f, " "); print $1 "\t" f[11] + f[12]}'
    done
}

# Each thread's id and context switches (voluntary + involuntary): a thread that
# sleeps on a short poll switches once per look even when it uses almost no time.
thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print tid "\t" n}' \
            "$task/status" 2>/dev/null
    done
}

sleep "$settle"
thread_ticks "$pid" >"$scratch/threads.before"
thread_switches "$pid" >"$scratch/switches.before"
cpu_before=$(cpu_ticks "$pid")
child_before=$(child_ticks "$pid")
sleep "$seconds"
kill -0 "$pid" 2>/dev/null || die "the program ended while idle"
cpu_after=$(cpu_ticks "$pid")
child_after=$(child_ticks "$pid")
thread_ticks "$pid" >"$scratch/threads.after"
thread_switches "$pid" >"$scratch/switches.after"
# Wake-ups per second of each thread that woke in the window, the most first.
awk -F'\t' -v s="$seconds" 'NR == FNR {before[$1] = $2; next}
    ($1 in before) {d = $2 - before[$1]; if (d > 0) printf "%.1f\t%s\n", d / s, $1}' \
    "$scratch/switches.before" "$scratch/switches.after" | sort -rn >"$scratch/wakers"
wakeups=$(awk -F'\t' '{n += $1} END {printf "%.1f", n}' "$scratch/wakers")
if [ "$stacks" = 1 ] && command -v gdb >/dev/null; then
    gdb -p "$pid" -batch -ex "set pagination off" -ex "thread apply all bt 12" >"$scratch/stacks" 2>/dev/null || true
fi
rss_kb=$(status_kb "$pid" VmRSS)
hwm_kb=$(status_kb "$pid" VmHWM)
anon_kb=$(status_kb "$pid" RssAnon)
file_kb=$(status_kb "$pid" RssFile)
threads=$(status_kb "$pid" Threads)

child_percent=$(awk -v d=$((child_after - child_before)) -v hz="$ticks" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * d / hz / s}')
cpu_percent=$(awk -v d=$((cpu_after - cpu_before + child_after - child_before)) -v hz="$ticks" -v s="$seconds" \
    'BEGIN {printf "%.2f", 100 * d / hz / s}')
rss_mb=$(awk -v k="$rss_kb" 'BEGIN {printf "%.1f", k / 1024}')
hwm_mb=$(awk -v k="$hwm_kb" 'BEGIN {printf "%.1f", k / 1024}')
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "ok" : "OVER"}'; }

# The burst, through the program's own broker; then the resident size each second.
burst_line="left out (--no-burst)"
burst_ok=ok
if [ "$burst" = 1 ]; then
    port=$(cat "$ZANDOR_BROKER_DIR/port" 2>/dev/null || echo "${ZANDOR_BROKER_PORT:-}")
    [ -n "$port" ] || die "no broker port for the burst"
    ZANDOR_BROKER_PORT=$port "$flood" --benchmark_filter=BM_FloodOfUxMessages >"$scratch/flood.log" 2>&1 ||
        die "the burst could not be sent: $(tail -n 3 "$scratch/flood.log")"
    peak_kb=$(status_kb "$pid" VmRSS)
    after_kb=$peak_kb
    for _ in $(seq 1 10); do
        sleep 1
        kill -0 "$pid" 2>/dev/null || die "the program ended after the burst"
        after_kb=$(status_kb "$pid" VmRSS)
        [ "$after_kb" -gt "$peak_kb" ] && peak_kb=$after_kb
    done
    back_mb=$(awk -v a="$after_kb" -v i="$rss_kb" 'BEGIN {printf "%.1f", (a - i) / 1024}')
    burst_ok=$(verdict "$back_mb" 10)
    burst_line="$(awk -v k="$peak_kb" 'BEGIN {printf "%.1f", k / 1024}') MB at most, $(awk -v k="$after_kb" 'BEGIN {printf "%.1f", k / 1024}') MB 10 s after: ${back_mb} MB above idle  (goal <= 10 MB: $burst_ok)"
fi

echo "program:           $program"
echo "start-up to READY: ${startup} s (the start-up's own pauses of 4.6 s included; goal on a kept folder <= 5.1 s)"
echo "                   $stages"
echo "idle CPU at READY: ${cpu_percent} % of one core over ${seconds} s  (goal <= 1 %: $(verdict "$cpu_percent" 1))"
echo "                   of which ${child_percent} % in the programs it ran"
echo "resident memory:   ${rss_mb} MB VmRSS, peak ${hwm_mb} MB  (goal <= 60 MB: $(verdict "$rss_mb" 60))"
echo "                   of which $((anon_kb / 1024)) MB anonymous (heap, stacks), $((file_kb / 1024)) MB mapped files (code, libraries)"
echo "threads:           ${threads}; the busiest while idle (% of one core, thread id and name):"
awk -F'\t' -v hz="$ticks" -v s="$seconds" 'NR == FNR {before[$1] = $2; next}
    {d = $2 - before[$1]; if (d > 0) printf "  %6.2f %%  %s\n", 100 * d / hz / s, $1}' \
    "$scratch/threads.before" "$scratch/threads.after" | sort -rn | head -n 8
echo "wake-ups at idle:  ${wakeups} a second; the threads that woke most (a second, thread id):"
# With --stacks each gets the first frames of the program's own code where it waits.
while IFS=$'\t' read -r rate tid; do
    where=""
    if [ -s "$scratch/stacks" ]; then
        where=$(awk -v tid="$tid" '/^Thread / {inside = ($0 ~ "LWP " tid "\\)")}
            inside && /^#/ && / in / && !/ (__|std::|pthread|clock_nanosleep|nanosleep|poll|epoll|syscall|futex)/ {
                sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, ""); sub(/ \(.*$/, ""); printf "%s%s", sep, $0; sep = " < "; if (++n == 3) exit}' \
            "$scratch/stacks")
    fi
    printf "  %7.1f  %s  %s\n" "$rate" "$tid" "$where"
done < <(head -n "${ZANDOR_BENCH_WAKERS:-12}" "$scratch/wakers")
echo "after the burst:   $burst_line"
if [ "$(verdict "$cpu_percent" 1)" = ok ] && [ "$(verdict "$rss_mb" 60)" = ok ] && [ "$burst_ok" = ok ]; then
    exit 0
fi
exit 3

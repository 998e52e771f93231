#!/usr/bin/env bash
# A press as the UX server makes it, against the program in simulation mode as
# `make run` starts it (tools/run, with a private broker of its own): once the
# program is at READY, bench_PressLatencyBench sends "dataChanged" records on a
# watched text field through the program's broker and times each until the
# program's "setValue" of the pressed text comes back. Goal at idle: median at
# most 3 ms, 99th percentile at most 15 ms.
#
#   bench/press_latency.sh [--program PATH] [--presses N] [--uri URI]
#     --program PATH  a built program (default: the release build, built first)
#     --presses N     presses, 300 ms apart, default 100
#     --uri URI       the field pressed, default ZANDOR_PRESS_URI or the cycle
#                     message's text field, an input that only keeps what it is given
#                     (a field that is output only refuses every press)
# Exit status 0 when both goals hold, 3 when one is missed, 1 when it could not run.
set -euo pipefail
set -m # tools/run in the background still takes its interrupt

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
program=""
presses=100
uri=${ZANDOR_PRESS_URI:-amqp://page_cyclemessage_stringValueA_Value}
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program=${2:?}; shift 2 ;;
    --presses) presses=${2:?}; shift 2 ;;
    --uri) uri=${2:?}; shift 2 ;;
    *) echo "usage: bench/press_latency.sh [--program PATH] [--presses N] [--uri URI]" >&2; exit 2 ;;
    esac
done

if [ -z "$program" ]; then
    build_release_program bench_PressLatencyBench
    program=$release_program
fi
press=$(bench_beside "$program" bench_PressLatencyBench)
[ -n "$press" ] || { echo "press_latency: no bench_PressLatencyBench beside $program" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-press-XXXXXX")
# The broker runs as its own user when started as root: it must reach its folder.
chmod 755 "$scratch"
export ZANDOR_BROKER_DIR=$scratch/broker
run_pid=""
cleanup() {
    stop_run "$run_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
die() {
    echo "press_latency: $*" >&2
    tail -n 30 "$scratch/run.log" >&2 2>/dev/null || true
    exit 1
}

bash "$here/tools/run" --program "$program" --dir "$scratch/run" >"$scratch/run.log" 2>&1 &
run_pid=$!
for _ in $(seq 1 1500); do
    [ -s "$scratch/run/program.pid" ] && break
    kill -0 "$run_pid" 2>/dev/null || die "tools/run ended early"
    sleep 0.1
done
pid=$(cat "$scratch/run/program.pid" 2>/dev/null) || die "the program did not start"
until awk '/Start execution of state: RESET/ {reset = 1} reset && /Start execution of state: READY/ {found = 1}
           END {exit !found}' "$scratch/run/logs/cycle.log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || die "the program ended before READY"
    sleep 0.05
done
sleep 2

port=$(cat "$ZANDOR_BROKER_DIR/port" 2>/dev/null) || die "no broker port"
ZANDOR_BROKER_PORT=$port ZANDOR_PRESS_URI=$uri ZANDOR_PRESSES=$presses "$press" \
    --benchmark_filter=BM_PressToSetValue --benchmark_format=json >"$scratch/press.json" 2>"$scratch/press.err" ||
    die "the presses failed: $(tail -n 3 "$scratch/press.err")"
read -r median p99 max lost < <(python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
if "error_message" in run:
    sys.exit(run["error_message"])
print(run["median_ms"], run["p99_ms"], run["max_ms"], int(run["lost"]))' "$scratch/press.json") ||
    die "no figures: $(cat "$scratch/press.json")"
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "ok" : "OVER"}'; }
printf 'press %s, %s presses (%s lost)\n' "$uri" "$presses" "$lost"
printf '  median %.2f ms (goal <= 3 ms: %s), p99 %.2f ms (goal <= 15 ms: %s), max %.2f ms\n' \
    "$median" "$(verdict "$median" 3)" "$p99" "$(verdict "$p99" 15)" "$max"
[ "$(verdict "$median" 3)" = ok ] && [ "$(verdict "$p99" 15)" = ok ] && [ "$lost" = 0 ] && exit 0
exit 3

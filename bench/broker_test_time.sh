#!/usr/bin/env bash
# Wall time of broker tests, each run a fresh process of the test program against a
# private broker of its own (tools/broker in a scratch folder, stopped at the end).
# For a test whose time goes in waiting on the broker's stand-in or the connector
# rather than in its own work. Given several programs (the same test built from two
# commits), it runs them in turn, one after the other, so that each sees the same
# machine.
#
#   bench/broker_test_time.sh [-n runs] [-f filter] [-l seconds] [-C folder] program...
#     -n runs     runs of each program, default 5
#     -f filter   the --gtest_filter of each run, default all its tests
#     -l seconds  a run's limit, default 300; a run past it counts as failed
#     -C folder   the working folder of every run, default each program's own folder
#                 (where ctest runs it)
# Prints each run's seconds and, for each program, their min/median/max; exit status
# 1 when a run failed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
filter='*'
limit=300
folder=
while getopts "n:f:l:C:" option; do
    case $option in
        n) runs=$OPTARG ;;
        f) filter=$OPTARG ;;
        l) limit=$OPTARG ;;
        C) folder=$(cd "$OPTARG" && pwd) ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: bench/broker_test_time.sh [-n runs] [-f filter] [-l seconds] [-C folder] program..." >&2; exit 2; }
programs=()
for program in "$@"; do
    programs+=("$(cd "$(dirname "$program")" && pwd)/$(basename "$program")")
done

scratch=$(mktemp -d)
export ZANDOR_BROKER_DIR=$scratch/broker
trap 'bash "$here/tools/broker" stop >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
bash "$here/tools/broker" start >/dev/null

failed=0
for ((run = 1; run <= runs; ++run)); do
    for index in "${!programs[@]}"; do
        program=${programs[$index]}
        start=$(date +%s.%N)
        status=0
        (cd "${folder:-$(dirname "$program")}" &&
            timeout "$limit" "$program" --gtest_filter="$filter" >"$scratch/output" 2>&1) || status=$?
        seconds=$(python3 -c "print(f'{$(date +%s.%N) - $start:.2f}')")
        if [ "$status" -ne 0 ]; then
            failed=1
            echo "$program run $run: failed (exit $status) after $seconds s; its last lines:"
            tail -5 "$scratch/output"
        fi
        echo "$seconds" >>"$scratch/times.$index"
    done
done

for index in "${!programs[@]}"; do
    python3 - "${programs[$index]}" "$scratch/times.$index" <<'EOF'
import statistics, sys
times = [float(line) for line in open(sys.argv[2])]
print(f"{sys.argv[1]}: runs {' '.join(f'{t:.2f}' for t in times)}  "
      f"min {min(times):.2f} median {statistics.median(times):.2f} max {max(times):.2f} s")
EOF
done
exit $failed

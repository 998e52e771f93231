#!/usr/bin/env bash
# Inputs per second of libFuzzer programs, as libFuzzer's own average over a run
# that starts from the committed corpus (left unchanged: what the run finds goes to
# a scratch folder). Build them first with `make fuzz`.
#
#   bench/fuzz_rate.sh [-t seconds] [-n runs] [target...]
#
# Prints, for each target, the exec/s of every run and their min/median/max.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
runs=5
while getopts "t:n:" option; do
    case $option in
        t) seconds=$OPTARG ;;
        n) runs=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(dcs_frame dcs_packet setup_file tracer_records restore xliff ux_body)
fi

corpus_of() {
    case $1 in
        dcs_packet) echo tests/dcs/fuzz_corpus ;;
        dcs_frame) echo tests/dcs/fuzz_corpus_frame ;;
        setup_file) echo tests/params/fuzz_corpus ;;
        xliff) echo tests/utils/fuzz_corpus ;;
        ux_body) echo tests/libhmi/fuzz_corpus ;;
        tracer_records) echo tests/tracer/fuzz_corpus ;;
        restore) echo tests/machine/fuzz_corpus ;;
        *) echo "unknown target $1" >&2; exit 2 ;;
    esac
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    program=$root/build/fuzz/fuzz/fuzz_$target
    corpus=$root/$(corpus_of "$target")
    rates=()
    for ((run = 0; run < runs; ++run)); do
        found=$scratch/$target-$run
        mkdir -p "$found"
        rate=$("$program" "$found" "$corpus" -max_total_time="$seconds" -max_len=16384 -detect_leaks=0 \
                   -print_final_stats=1 2>&1 | sed -n 's/^stat::average_exec_per_sec: *//p')
        rates+=("$rate")
    done
    sorted=$(printf '%s\n' "${rates[@]}" | sort -n)
    min=$(echo "$sorted" | head -1)
    max=$(echo "$sorted" | tail -1)
    median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
    echo "$target: runs ${rates[*]}  min $min median $median max $max"
done

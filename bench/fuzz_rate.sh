#!/usr/bin/env bash
# Inputs per second of libFuzzer programs, as libFuzzer's own average over a run
# that starts from the committed corpus (left unchanged: what the run finds goes to
# a scratch folder). Build them first with `make fuzz`.
#
#   bench/fuzz_rate.sh [-t seconds] [-n runs] [-b build] [-O options] [target...]
#
# The options of a run are the Makefile's (-detect_leaks=0, each target's -max_len,
# and its ASAN_OPTIONS for a fast run unless ASAN_OPTIONS is set); -O gives other
# libFuzzer options instead, -b another fuzz build folder (build/fuzz).
# Prints, for each target, the exec/s of every run and their min/median/max.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
runs=5
build=$root/build/fuzz
options=
while getopts "t:n:b:O:" option; do
    case $option in
        t) seconds=$OPTARG ;;
        n) runs=$OPTARG ;;
        b) build=$(cd "$OPTARG" && pwd) ;;
        O) options=$OPTARG ;;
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

options_of() {
    case $1 in
        dcs_packet) echo "-max_len=1024 -entropic_feature_frequency_threshold=16" ;;
        dcs_frame | ux_body) echo "-max_len=1024" ;;
        tracer_records) echo "-max_len=320" ;;
        *) echo "-max_len=4096" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    program=$build/fuzz/fuzz_$target
    run_options=${options:-$(options_of "$target")}
    corpus=$root/$(corpus_of "$target")
    rates=()
    for ((run = 0; run < runs; ++run)); do
        found=$scratch/$target-$run
        mkdir -p "$found"
        # shellcheck disable=SC2086
        rate=$(cd "$found" && "$program" "$found" "$corpus" -max_total_time="$seconds" -detect_leaks=0 -artifact_prefix="$build/" \
                   $run_options -print_final_stats=1 2>&1 | sed -n 's/^stat::average_exec_per_sec: *//p')
        rates+=("$rate")
    done
    sorted=$(printf '%s\n' "${rates[@]}" | sort -n)
    min=$(echo "$sorted" | head -1)
    max=$(echo "$sorted" | tail -1)
    median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
    echo "$target ($run_options): runs ${rates[*]}  min $min median $median max $max"
done

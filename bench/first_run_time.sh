#!/usr/bin/env bash
# How long a first `make run` takes on this machine, packages aside: the release
# program built in a fresh folder with N parallel jobs and no compiler cache, then
# tools/run on it, with a private broker of its own and a fresh working folder, from
# its start to its line that the program is READY. The packages that
# tools/install-deps installs are installed first and not counted (on a fresh
# Debian 12 root that takes a few minutes more, most of it the download).
#
#   bench/first_run_time.sh [--jobs N]
#     --jobs N   parallel build jobs, default 4
# Exit status 0 when both were measured, 1 when something could not run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
jobs=4
while [ $# -gt 0 ]; do
    case "$1" in
    --jobs) jobs=${2:?}; shift 2 ;;
    *) echo "usage: bench/first_run_time.sh [--jobs N]" >&2; exit 2 ;;
    esac
done

bash "$here/tools/install-deps"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-first-run-XXXXXX")
export ZANDOR_BROKER_DIR=$scratch/broker
unset ZANDOR_BROKER_PORT
run_pid=""
tail_pid=""
cleanup() {
    [ -z "$tail_pid" ] || kill -TERM "$tail_pid" 2>/dev/null || true
    stop_run "$run_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
die() {
    echo "first_run_time: $*" >&2
    tail -n 20 "$scratch/build.log" "$scratch/run.log" >&2 2>/dev/null || true
    exit 1
}
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN {printf "%.0f", a - b}'; }

# The build as `make run` makes it, every unit compiled.
started=$(now)
env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER CCACHE_DISABLE=1 \
    cmake -S "$here" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release >"$scratch/build.log" 2>&1 ||
    die "the configuration failed"
env CCACHE_DISABLE=1 cmake --build "$scratch/build" --target Zandor -j"$jobs" >>"$scratch/build.log" 2>&1 ||
    die "the build failed"
built=$(since "$started")

# tools/run to its READY line, read as tools/run writes it.
started=$(now)
: >"$scratch/run.log"
bash "$here/tools/run" --program "$(program_in "$scratch/build")" --dir "$scratch/run" >"$scratch/run.log" 2>&1 &
run_pid=$!
exec {run_lines}< <(exec timeout 600 tail -F -n +1 "$scratch/run.log" 2>/dev/null)
tail_pid=$!
ready=0
while IFS= read -r line <&"$run_lines"; do
    case "$line" in
    "run: the program is READY"*) ready=1; break ;;
    "run: the program ended"* | "run: the program is not READY"*) break ;;
    esac
done
[ "$ready" = 1 ] || die "tools/run did not say that the program is READY"
to_ready=$(since "$started")

echo "release program built afresh ($jobs jobs, no compiler cache): $built s"
echo "tools/run to READY (its broker's start included):              $to_ready s"
echo "a first make run, packages aside:                               $((built + to_ready)) s"

#!/usr/bin/env bash
# What one discovery link costs in the host role: bench_DiscoveryLinkBench has ten
# devices on loopback announce themselves at the discovery server, waits until each
# was called, and shares the growth of the resident size (VmRSS) and of the thread
# count out among the ten links. Goal: at most 1 MB a link.
#
#   bench/discovery_link_memory.sh [--bench PATH]
#     --bench PATH  a built bench_DiscoveryLinkBench (default: the release build's,
#                   built first)
# Exit status 0 when the goal holds, 3 when it is missed, 1 when it could not run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/bench/program_paths.sh"
bench=""
while [ $# -gt 0 ]; do
    case "$1" in
    --bench) bench=${2:?}; shift 2 ;;
    *) echo "usage: bench/discovery_link_memory.sh [--bench PATH]" >&2; exit 2 ;;
    esac
done

if [ -z "$bench" ]; then
    cmake -S "$here" -B "$release_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$release_build" --target bench_DiscoveryLinkBench -j"${JOBS:-$(nproc)}" >/dev/null
    bench=$release_build/bench/bench_DiscoveryLinkBench
fi
[ -x "$bench" ] || { echo "no bench_DiscoveryLinkBench at $bench" >&2; exit 1; }

report=$("$bench" --benchmark_format=json) || { echo "bench_DiscoveryLinkBench failed" >&2; exit 1; }
figure() { python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0][sys.argv[1]])' "$1" <<<"$report"; }
per_link=$(figure per_link_MB) || { echo "no figure in the report" >&2; exit 1; }
ten_links=$(figure ten_links_MB)
threads=$(figure threads_per_link)
printf 'discovery link: %.2f MB each (ten links %.1f MB), %.1f threads each\n' "$per_link" "$ten_links" "$threads"
if python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= 1.0 else 1)' "$per_link"; then
    echo "goal held: at most 1 MB a link"
    exit 0
fi
echo "goal missed: more than 1 MB a link"
exit 3

#!/usr/bin/env bash
# How long `.ci/run` takes from a fresh clone, as CI runs it: the tree at COMMIT
# (default HEAD) cloned into a scratch folder, then .ci/run there, each of its
# steps timed and the whole. The packages are installed before the clock starts (a
# fresh CI root adds their download), and no compiler cache is used.
#
#   bench/ci_time.sh [--keep] [COMMIT]
#     --keep   leave the clone and its logs (printed) instead of removing them
# Prints one line per step of .ci/run ("step <seconds> <command>"), then the whole
# ("total <seconds>"), the machine's cores and its load before the run. Exit status
# that of .ci/run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keep=0
commit=HEAD
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep=1; shift ;;
    -*) echo "usage: bench/ci_time.sh [--keep] [COMMIT]" >&2; exit 2 ;;
    *) commit=$1; shift ;;
    esac
done

bash "$here/tools/install-deps"
bash "$here/tools/install-deps" --cross arm64
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-ci-time-XXXXXX")
cleanup() { [ "$keep" = 1 ] && echo "kept: $scratch" || rm -rf "$scratch"; }
trap cleanup EXIT
git clone -q --no-local "$here" "$scratch/tree"
git -C "$scratch/tree" checkout -q "$(git -C "$here" rev-parse "$commit")"

echo "cores $(nproc) load $(cut -d' ' -f1-3 /proc/loadavg)"
# Every line .ci/run runs is traced with the time it starts; a step lasts until the
# next line starts, the last until the script ends.
trace=$scratch/trace
start=$(date +%s.%N)
status=0
# PS4 is set inside the shell: bash takes none from the environment when run as root.
(cd "$scratch/tree" && exec 7>"$trace" &&
    BASH_XTRACEFD=7 bash -c 'PS4="+@\$(date +%s.%N)@ "; set -x; source .ci/run' .ci/run >"$scratch/ci.log" 2>&1) ||
    status=$?
end=$(date +%s.%N)
python3 - "$trace" "$start" "$end" <<'EOF'
import re, sys
trace, start, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
steps = []
for line in open(trace, errors="replace"):
    m = re.match(r"^\++@([0-9.]+)@ (.*)$", line.rstrip("\n"))
    # Only .ci/run's own lines (two "+": it is sourced), not those of a $(...) in it.
    if m and line.startswith("++@"):
        steps.append((float(m.group(1)), m.group(2)))
for i, (t, cmd) in enumerate(steps):
    t_next = steps[i + 1][0] if i + 1 < len(steps) else end
    if t_next - t >= 1:
        print(f"step {t_next - t:7.0f} {cmd}")
print(f"total {end - start:.0f}")
EOF
[ "$status" = 0 ] || { echo "ci_time: .ci/run failed ($status); its output:" >&2; tail -n 40 "$scratch/ci.log" >&2; }
exit "$status"

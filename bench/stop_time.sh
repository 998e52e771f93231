#!/usr/bin/env bash
# How long an orderly stop (SIGTERM) takes while the cycle is busy: the program in
# simulation mode against the test run's broker (tests/program's ProgramStop tests,
# run through CTest with the broker they need), stopped 0.2 s into a trace, on the
# trace's left eye (5 s into it), and while Store asks for the job number. Each
# figure is the time from the signal to the program's end, as the tests record it
# ("stop_ms"). Goal: at most 3 s each (tools/run kills the program at 15 s).
#
#   bench/stop_time.sh [--build DIR]
#     --build DIR   a configured build folder, default build/test; test_program is
#                   built there first
# Exit status 0 when every stop took at most 3 s, 3 when one took longer, 1 when it
# could not run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build/test
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=${2:?}; shift 2 ;;
    *) echo "usage: bench/stop_time.sh [--build DIR]" >&2; exit 2 ;;
    esac
done
[ -f "$build/CMakeCache.txt" ] || { echo "stop_time: no configured build at $build" >&2; exit 1; }
cmake --build "$build" --target test_program -j"${JOBS:-4}" >/dev/null

reports=$(mktemp -d "${TMPDIR:-/tmp}/zandor-stop-time-XXXXXX")
trap 'rm -rf "$reports"' EXIT
# Each test program run writes its own report into the folder.
GTEST_OUTPUT=json:$reports/ ctest --test-dir "$build" -R 'ProgramStop' --output-on-failure >"$reports/ctest.log" 2>&1 || {
    tail -n 40 "$reports/ctest.log" >&2
    echo "stop_time: a ProgramStop test failed" >&2
    exit 1
}
python3 - "$reports" <<'PY'
import glob, json, sys
worst = 0
found = 0
for path in sorted(glob.glob(sys.argv[1] + "/*.json")):
    with open(path) as report:
        data = json.load(report)
    for suite in data.get("testsuites", []):
        for test in suite.get("testsuite", []):
            if "stop_ms" in test:
                found += 1
                ms = int(test["stop_ms"])
                worst = max(worst, ms)
                print(f"{suite['name']}.{test['name']}: {ms / 1000:.2f} s from SIGTERM to the end")
if found == 0:
    print("stop_time: no stop was measured", file=sys.stderr)
    sys.exit(1)
print(f"longest: {worst / 1000:.2f} s (goal: at most 3 s)")
sys.exit(0 if worst <= 3000 else 3)
PY

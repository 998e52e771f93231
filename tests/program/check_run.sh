#!/usr/bin/env bash
# tools/run as `make run` uses it, on a built program: it starts a private broker of
# its own, lays out the working folder and starts the program there, and says on the
# terminal when the program is READY; once it is, an interrupt (Ctrl-C) must stop the
# program and that broker, and tools/run must end with status 130. Started under
# umask 000, nothing it makes may be writable by others. A program that ends before
# READY is said to have done so, with its status.
#   check_run.sh <source dir> <program>
set -euo pipefail
set -m # tools/run is started in the background, yet must take SIGINT as from a terminal

source_dir=$1
program=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-run-XXXXXX")
export ZANDOR_BROKER_DIR=$scratch/broker
unset ZANDOR_BROKER_PORT
run_pid=""

fail() {
    echo "FAIL: $*" >&2
    echo "--- tools/run ---" >&2
    cat "$scratch/run.log" >&2 || true
    echo "--- the program's console ---" >&2
    tail -n 60 "$scratch/run/logs/console.log" "$scratch/run/logs/cycle.log" >&2 || true
    exit 1
}
cleanup() {
    # Only what this test started: tools/run, then the broker of its scratch folder.
    if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
        kill -TERM "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    bash "$source_dir/tools/broker" stop >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

wait_for() { # seconds, then a condition
    local limit=$(($1 * 5)) waited=0
    shift
    until "$@"; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt $limit ] || return 1
        kill -0 "$run_pid" 2>/dev/null || return 1
    done
}
# READY after the start-up's reset, as the cycle's log tells it.
is_ready() {
    awk '/Start execution of state: RESET/ {reset = 1} reset && /Start execution of state: READY/ {found = 1}
         END {exit !found}' "$scratch/run/logs/cycle.log" 2>/dev/null
}

# The most open umask a caller could have: tools/run must not pass it on.
(umask 000; exec bash "$source_dir/tools/run" --program "$program" --dir "$scratch/run" >"$scratch/run.log" 2>&1) &
run_pid=$!
wait_for 180 test -s "$scratch/run/program.pid" || fail "the program did not start"
program_pid=$(cat "$scratch/run/program.pid")
wait_for 180 is_ready || fail "the program did not reach READY (logs/cycle.log)"
[ -s "$ZANDOR_BROKER_DIR/pid" ] || fail "tools/run started no broker in $ZANDOR_BROKER_DIR"
broker_pid=$(cat "$ZANDOR_BROKER_DIR/pid")
grep -q "logs in $scratch/run/logs/" "$scratch/run.log" || fail "tools/run does not say where the logs are"
# The cycle's log has it a moment before tools/run has read it there.
says() { grep -qF "$1" "$2"; }
wait_for 30 says "run: the program is READY; its logs are in $scratch/run/logs/" "$scratch/run.log" ||
    fail "tools/run does not say that the program is READY, with where its logs are"
# What tools/run itself lays out; the program's own files are its own to make.
made=("$scratch/run" "$scratch/run/setup" "$scratch/run/setup/machine.xml" "$scratch/run/logs"
    "$scratch/run/logs/console.log" "$scratch/run/program.pid" "$scratch/run/defaults")
open=$(find "${made[@]}" \( -path "$scratch/run/defaults*" -o -prune \) -perm -o+w -printf '%m %p\n')
[ -z "$open" ] || fail "under umask 000 tools/run made these writable by others: $open"
grep -q '<SimulationMode valid="yes" empty="no">true</SimulationMode>' "$scratch/run/setup/machine.xml" ||
    fail "the working folder is not set up for simulation"
# The settings hold the access codes: only the program's user may read them.
[ "$(stat -c %a "$scratch/run/setup")" = 700 ] || fail "setup/ is $(stat -c %a "$scratch/run/setup"), expected 700"
for secret in "$scratch/run/setup/password.xml"; do
    [ ! -e "$secret" ] || [ "$(stat -c %a "$secret")" = 600 ] || fail "$secret is $(stat -c %a "$secret"), expected 600"
done

# A program that ends before READY, run beside the first on its broker: tools/run
# says so with where the logs are, ends with the program's status and leaves the
# broker it did not start alone.
printf '#!/bin/sh\necho "giving up at once"\nexit 3\n' >"$scratch/early-end"
chmod +x "$scratch/early-end"
early=0
bash "$source_dir/tools/run" --program "$scratch/early-end" --dir "$scratch/early" >"$scratch/early.log" 2>&1 ||
    early=$?
[ "$early" -eq 3 ] || fail "tools/run ended with status $early for a program that ended with 3: $(cat "$scratch/early.log")"
says "run: the program ended before it was READY; its logs are in $scratch/early/logs/" "$scratch/early.log" ||
    fail "tools/run does not say that the program ended before READY: $(cat "$scratch/early.log")"
! says "is READY" "$scratch/early.log" || fail "tools/run says READY for a program that never was"
kill -0 "$broker_pid" 2>/dev/null || fail "a second tools/run stopped the broker of the first"

# A console log that cannot take lines (a full disk: a link to /dev/full stands in
# for one) while the program runs on: once there is room again (the link is gone, and
# the log holds what a full disk leaves, half a line) the log takes the program's lines
# again, and says how many it is missing on a line of its own.
mkdir -p "$scratch/full/logs"
ln -s /dev/full "$scratch/full/logs/console.log"
printf '#!/bin/sh\necho "before the room comes back"\nwhile [ ! -e room ]; do sleep 0.1; done\necho "after the room came back"\n' \
    >"$scratch/full-disk"
chmod +x "$scratch/full-disk"
bash "$source_dir/tools/run" --program "$scratch/full-disk" --dir "$scratch/full" >"$scratch/full.log" 2>&1 &
full_pid=$!
full_wait() { kill -0 "$full_pid" 2>/dev/null && ! says "before the room comes back" "$scratch/full.log"; }
for _ in $(seq 1 300); do full_wait || break; sleep 0.1; done
says "before the room comes back" "$scratch/full.log" || fail "tools/run did not show the program's first line: $(cat "$scratch/full.log")"
rm "$scratch/full/logs/console.log"
printf 'half of a li' >"$scratch/full/logs/console.log"
touch "$scratch/full/room"
full_status=0
wait "$full_pid" || full_status=$?
[ "$full_status" -eq 0 ] || fail "tools/run ended with $full_status for a program that ended with 0: $(cat "$scratch/full.log")"
[ -f "$scratch/full/logs/console.log" ] && [ ! -L "$scratch/full/logs/console.log" ] ||
    fail "logs/console.log was not made again once there was room: $(cat "$scratch/full.log")"
says "after the room came back" "$scratch/full/logs/console.log" ||
    fail "logs/console.log did not take the program's lines again: $(cat "$scratch/full/logs/console.log")"
grep -q '^run: [0-9]* lines of the console are missing here' "$scratch/full/logs/console.log" ||
    fail "logs/console.log does not say on a line of its own that lines are missing in it: $(cat "$scratch/full/logs/console.log")"
grep -qx 'half of a li' "$scratch/full/logs/console.log" ||
    fail "the half-written line does not stand on its own: $(cat "$scratch/full/logs/console.log")"
says "after the room came back" "$scratch/full.log" || fail "the terminal lost a line while the log could not take it"

kill -INT "$run_pid"
status=0
wait "$run_pid" || status=$?
run_pid=""
[ "$status" -eq 130 ] || fail "tools/run ended with status $status after Ctrl-C, expected 130"
! kill -0 "$program_pid" 2>/dev/null || fail "the program (pid $program_pid) still runs"
! kill -0 "$broker_pid" 2>/dev/null || fail "the broker (pid $broker_pid) still runs"
! bash "$source_dir/tools/broker" status >/dev/null 2>&1 || fail "tools/broker still says it runs"
[ ! -e "$scratch/run/program.pid" ] || fail "program.pid was left behind"
# Stopped through its own shutdown, not killed: the log's last line was written.
grep -q "the program ended with status 0" "$scratch/run.log" ||
    fail "the program did not end with status 0 after Ctrl-C"
grep -q "Program ends with exit status 0" "$scratch/run/logs/init.log" ||
    fail "the program did not end through its shutdown (no last line in logs/init.log)"
echo "tools/run started the program to READY and Ctrl-C stopped it and its broker"

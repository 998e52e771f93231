#!/usr/bin/env bash
# tools/broker in a folder only its caller may enter (mktemp -d makes it 0700, as a
# clone under /root is): it starts, answers rabbitmqctl, restarts on the same port,
# and stop ends the server and leaves none of its own folder behind.
#   check_broker.sh <source dir>
set -euo pipefail

broker="bash $1/tools/broker"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandor-broker-test-XXXXXX")
chmod 700 "$scratch"
export ZANDOR_BROKER_DIR=$scratch/broker
unset ZANDOR_BROKER_PORT

fail() {
    echo "FAIL: $*" >&2
    tail -n 40 "$ZANDOR_BROKER_DIR"/log/startup.log "$(cat "$ZANDOR_BROKER_DIR/server" 2>/dev/null)"/log/startup.log \
        >&2 2>/dev/null || true
    exit 1
}
cleanup() {
    $broker stop >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# Called from inside that folder too, as from a clone there: the server's user may
# not read the caller's working folder, and the server and rabbitmqctl must not look
# in it (Erlang reports "eacces" for every module it looks for there).
cd "$scratch"
no_eacces() { # what to check, then its output
    ! grep -q eacces "$2" || fail "$1 reports it cannot read a folder: $(grep -m 2 eacces "$2")"
}

port=$($broker start | tail -n 1) || fail "tools/broker start failed"
$broker status >/dev/null || fail "tools/broker status says it does not run after start"
[ "$($broker port)" = "$port" ] || fail "tools/broker port differs from what start printed"
$broker ctl list_queues >"$scratch/ctl.log" 2>&1 || fail "rabbitmqctl cannot reach the server"
no_eacces "rabbitmqctl" "$scratch/ctl.log"
pid=$(cat "$ZANDOR_BROKER_DIR/pid")
server_dir=$(cat "$ZANDOR_BROKER_DIR/server" 2>/dev/null || echo "$ZANDOR_BROKER_DIR")
no_eacces "the server" "$server_dir/log/startup.log"

# While it restarts, its ports are free: one from the kernel's ephemeral range could be
# handed meanwhile to another program's socket, and the server could not listen again.
read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range
for taken in $(cat "$ZANDOR_BROKER_DIR/ports"); do
    [ "$taken" -lt "$ephemeral" ] || fail "tools/broker took port $taken from the kernel's ephemeral range"
done
[ "$($broker restart | tail -n 1)" = "$port" ] || fail "tools/broker restart moved the port"
$broker ctl list_queues >"$scratch/ctl.log" 2>&1 || fail "rabbitmqctl cannot reach the server after the restart"
no_eacces "rabbitmqctl" "$scratch/ctl.log"
new_pid=$(cat "$ZANDOR_BROKER_DIR/pid")
no_eacces "the restarted server" "$server_dir/log/startup.log"

$broker stop || fail "tools/broker stop failed"
! $broker status >/dev/null 2>&1 || fail "tools/broker status says it runs after stop"
! kill -0 "$pid" 2>/dev/null || fail "the first server (pid $pid) still runs"
! kill -0 "$new_pid" 2>/dev/null || fail "the restarted server (pid $new_pid) still runs"
if [ "$server_dir" != "$ZANDOR_BROKER_DIR" ]; then
    [ ! -e "$server_dir" ] || fail "the server's own folder $server_dir was left behind"
fi
echo "tools/broker started, restarted and stopped in a folder only its caller may enter"

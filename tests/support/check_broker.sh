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

port=$($broker start | tail -n 1) || fail "tools/broker start failed"
$broker status >/dev/null || fail "tools/broker status says it does not run after start"
[ "$($broker port)" = "$port" ] || fail "tools/broker port differs from what start printed"
$broker ctl list_queues >/dev/null || fail "rabbitmqctl cannot reach the server"
pid=$(cat "$ZANDOR_BROKER_DIR/pid")
server_dir=$(cat "$ZANDOR_BROKER_DIR/server" 2>/dev/null || echo "$ZANDOR_BROKER_DIR")

# While it restarts, its ports are free: one from the kernel's ephemeral range could be
# handed meanwhile to another program's socket, and the server could not listen again.
read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range
for taken in $(cat "$ZANDOR_BROKER_DIR/ports"); do
    [ "$taken" -lt "$ephemeral" ] || fail "tools/broker took port $taken from the kernel's ephemeral range"
done
[ "$($broker restart | tail -n 1)" = "$port" ] || fail "tools/broker restart moved the port"
$broker ctl list_queues >/dev/null || fail "rabbitmqctl cannot reach the server after the restart"
new_pid=$(cat "$ZANDOR_BROKER_DIR/pid")

$broker stop || fail "tools/broker stop failed"
! $broker status >/dev/null 2>&1 || fail "tools/broker status says it runs after stop"
! kill -0 "$pid" 2>/dev/null || fail "the first server (pid $pid) still runs"
! kill -0 "$new_pid" 2>/dev/null || fail "the restarted server (pid $new_pid) still runs"
if [ "$server_dir" != "$ZANDOR_BROKER_DIR" ]; then
    [ ! -e "$server_dir" ] || fail "the server's own folder $server_dir was left behind"
fi
echo "tools/broker started, restarted and stopped in a folder only its caller may enter"

#!/usr/bin/env bash
# scripts/delivery.sh start, status and stop on a fresh home: status shows the node, its ports
# and both daemons; stop leaves none of the recorded processes and no epmd of its own.
set -euo pipefail
script="$1"
export ORVA_BUILD_DIR="$2"
work="$(mktemp -d)"
trap '"$script" stop --home "$work/home" --state "$work/state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$script" start --home "$work/home" --state "$work/state"
status="$("$script" status --home "$work/home" --state "$work/state")"
echo "$status"
grep -q "^Node: orva-.*@localhost (running, pid [0-9]*)" <<<"$status" || fail "status shows no running node"
grep -q "^Ports: AMQP 127.0.0.1:[0-9]*, distribution [0-9]*, epmd [0-9]* (pid [0-9]*)" <<<"$status" || fail "status shows no ports"
grep -q "^orva-kortd: pid [0-9]* (running)" <<<"$status" || fail "status shows no orva-kortd"
grep -q "^orva-authority: pid [0-9]* (running)" <<<"$status" || fail "status shows no orva-authority"
grep -q "is-orva-client|s-tax-payer" <<<"$status" || fail "status shows no queue of the workstation"

# shellcheck disable=SC1091
. "$work/state/broker.env"
# shellcheck disable=SC1091
. "$work/state/daemons.env"
pids=("$NODE_PID" "$EPMD_PID" "$KORTD_PID" "$AUTHORITY_PID")
"$script" stop --home "$work/home" --state "$work/state"
for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then fail "process $pid still runs after stop"; fi
done
if epmd -port "$EPMD_PORT" -names >/dev/null 2>&1; then fail "an epmd still answers on port $EPMD_PORT"; fi
[ ! -e "$BASE" ] || fail "the node's folder $BASE is still there"
echo "PASS"

#!/usr/bin/env bash
# The authority's side on this machine: a throwaway broker node with orva-kortd and
# orva-authority on it.
#
#     scripts/delivery.sh start  [--home DIR] [--state DIR] [--scenario FILE]   node, then both daemons
#     scripts/delivery.sh stop   [--home DIR] [--state DIR]   exactly what start started
#     scripts/delivery.sh status [--home DIR] [--state DIR]   node, ports, pids, queue depths
#
#     scripts/delivery.sh broker-start STATE_DIR   the node alone (tests); ports in STATE_DIR/broker.env
#     scripts/delivery.sh broker-stop  STATE_DIR
#     scripts/delivery.sh broker-kill  STATE_DIR   SIGKILL to the node (crash tests)
#     scripts/delivery.sh broker-launch STATE_DIR  the killed node again, same ports and files
#
# The home is --home, else $ORVA_HOME, else ~/.local/share/orva (made from the demo installation
# when missing); the state folder (pids, ports, logs, the node's files) defaults to
# ~/.local/state/orva/delivery. Run as root, the node's own folder lies under a temporary
# folder owned by the broker's user, who cannot reach into root's home. The node
# gets its own name and free ports; the machine's own broker service is never touched.
# A node that does not come up prints the tail of its log and exits with 2.
set -euo pipefail

script_dir="$(cd "$(dirname "$0")" && pwd)"
build_dir="${ORVA_BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$script_dir/../$build_dir" ;; esac

user_home="$HOME"
rabbit_bin=/usr/lib/rabbitmq/bin
startup_timeout="${ORVA_BROKER_START_TIMEOUT:-120}"

die() { echo "delivery.sh: $*" >&2; exit 1; }

# Three distinct free TCP ports on the loopback interface.
free_ports() {
    python3 - <<'EOF'
import socket
held = []
for _ in range(3):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

# Runs a broker command as the node's owner, with the node's environment.
as_node_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=rabbitmq --regid=rabbitmq --init-groups -- "$@"
    else
        "$@"
    fi
}

# Exports the environment of the node described by $1/broker.env.
node_env() {
    local state="$1"
    # shellcheck disable=SC1090,SC1091
    . "$state/broker.env"
    export RABBITMQ_NODENAME="$NODE" RABBITMQ_NODE_PORT="$NODE_PORT" RABBITMQ_DIST_PORT="$DIST_PORT"
    export RABBITMQ_NODE_IP_ADDRESS=127.0.0.1
    export ERL_EPMD_PORT="$EPMD_PORT" ERL_EPMD_ADDRESS=127.0.0.1
    export HOME="$BASE/home"
    export RABBITMQ_CONF_ENV_FILE="$BASE/rabbitmq-env.conf"
    export RABBITMQ_CONFIG_FILE="$BASE/rabbitmq.conf"
    export RABBITMQ_ADVANCED_CONFIG_FILE="$BASE/advanced.config"
    export RABBITMQ_MNESIA_BASE="$BASE/mnesia" RABBITMQ_LOG_BASE="$BASE/log"
    export RABBITMQ_ENABLED_PLUGINS_FILE="$BASE/enabled_plugins"
    export RABBITMQ_FEATURE_FLAGS_FILE="$BASE/feature_flags"
    export RABBITMQ_PLUGINS_EXPAND_DIR="$BASE/plugins-expand"
    export RABBITMQ_GENERATED_CONFIG_DIR="$BASE/generated" RABBITMQ_SCHEMA_DIR="$BASE/schema"
    export RABBITMQ_PID_FILE="$BASE/node.pid"
    export RABBITMQ_LOGS="$BASE/log/node.log"
    # Only this node's own distribution port and its tools' ports, on the loopback interface.
    export RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS="-kernel inet_dist_use_interface {127,0,0,1}"
    export RABBITMQ_CTL_ERL_ARGS="-kernel inet_dist_use_interface {127,0,0,1}"
}

node_log_tail() {
    local state="$1"
    # shellcheck disable=SC1090,SC1091
    . "$state/broker.env"
    echo "---- tail of the node's logs ($BASE/log) ----" >&2
    for file in "$BASE/log/startup.log" "$BASE/log/node.log"; do
        [ -f "$file" ] && { echo "== $file" >&2; tail -n 40 "$file" >&2; }
    done
    return 0
}

pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

broker_start() {
    local state="$1"
    mkdir -p "$state"
    state="$(cd "$state" && pwd)"
    if [ -f "$state/broker.env" ]; then
        # shellcheck disable=SC1090,SC1091
        # Left by a run that was cut short: it is ours, so it goes.
        broker_stop "$state" >/dev/null 2>&1 || true
        rm -f "$state/broker.env"
    fi
    local base
    if [ "$(id -u)" -eq 0 ]; then
        getent passwd rabbitmq >/dev/null || die "the broker's user rabbitmq does not exist (scripts/install-deps.sh)"
        base="$(mktemp -d /tmp/orva-broker.XXXXXXXX)"
    else
        base="$state/node"
        rm -rf "$base"
    fi
    mkdir -p "$base/home" "$base/log" "$base/mnesia" "$base/generated" "$base/schema" "$base/plugins-expand"
    : > "$base/rabbitmq-env.conf"
    echo "[]." > "$base/enabled_plugins"
    echo "[]." > "$base/advanced.config"
    cat > "$base/rabbitmq.conf" <<'EOF'
loopback_users = none
log.console = false
log.file.level = info
disk_free_limit.absolute = 50MB
EOF
    [ "$(id -u)" -eq 0 ] && chown -R rabbitmq:rabbitmq "$base"
    chmod 700 "$base"

    local ports node_port dist_port epmd_port id
    ports="$(free_ports)"
    read -r node_port dist_port epmd_port <<<"$ports"
    id="$(date +%s)-$$-$RANDOM"
    cat > "$state/broker.env" <<EOF
NODE=orva-$id@localhost
NODE_PORT=$node_port
DIST_PORT=$dist_port
EPMD_PORT=$epmd_port
BASE=$base
EOF
    node_env "$state"

    broker_launch "$state"
}

# Starts epmd (unless ours still runs) and the node recorded in $1/broker.env, and waits for it.
broker_launch() {
    local state="$1"
    node_env "$state"
    local base="$BASE"
    sed -i '/^EPMD_PID=\|^NODE_SHELL_PID=\|^NODE_PID=/d' "$state/broker.env"
    if pid_alive "${EPMD_PID:-}"; then
        echo "EPMD_PID=$EPMD_PID" >> "$state/broker.env"
    else
        # Our own epmd on its own port, so that stopping it is stopping exactly what we started.
        setsid epmd -port "$EPMD_PORT" -address 127.0.0.1 >"$base/log/epmd.log" 2>&1 < /dev/null &
        local epmd_pid=$!
        echo "EPMD_PID=$epmd_pid" >> "$state/broker.env"
        local tries=0
        until epmd -port "$EPMD_PORT" -names >/dev/null 2>&1; do
            tries=$((tries + 1))
            if [ $tries -gt 100 ] || ! pid_alive "$epmd_pid"; then
                echo "delivery.sh: epmd did not start on port $EPMD_PORT" >&2
                cat "$base/log/epmd.log" >&2 || true
                exit 2
            fi
            sleep 0.05
        done
    fi

    # Nothing of the caller's stays open in the node: whoever waits for our output (CTest)
    # must not wait for the node too.
    # The node runs in a session of its own whose id is the pid recorded here, so that even a
    # node that never came up is ended whole, and nothing else with it.
    if [ "$(id -u)" -eq 0 ]; then
        (cd "$base" && exec setsid setpriv --reuid=rabbitmq --regid=rabbitmq --init-groups -- \
            "$rabbit_bin/rabbitmq-server") >"$base/log/startup.log" 2>&1 < /dev/null &
    else
        (cd "$base" && exec setsid "$rabbit_bin/rabbitmq-server") >"$base/log/startup.log" 2>&1 < /dev/null &
    fi
    local node_pid=$!
    echo "NODE_SHELL_PID=$node_pid" >> "$state/broker.env"
    # The node registers with epmd first; await_startup then waits for the broker inside it.
    local short="${NODE%@*}" waited=0
    until epmd -port "$EPMD_PORT" -names 2>/dev/null | grep -q "^name $short at"; do
        if ! pid_alive "$node_pid" || [ $waited -ge $((startup_timeout * 10)) ]; then
            echo "delivery.sh: the broker node $NODE did not start" >&2
            node_log_tail "$state"
            broker_stop "$state" >/dev/null 2>&1 || true
            exit 2
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    if ! as_node_owner timeout "$((startup_timeout + 10))" "$rabbit_bin/rabbitmqctl" -n "$NODE" \
            --timeout "$startup_timeout" await_startup >"$base/log/await.log" 2>&1; then
        echo "delivery.sh: the broker node $NODE did not start" >&2
        cat "$base/log/await.log" >&2 || true
        node_log_tail "$state"
        broker_stop "$state" >/dev/null 2>&1 || true
        exit 2
    fi
    echo "NODE_PID=$(cat "$base/node.pid" 2>/dev/null || echo "$node_pid")" >> "$state/broker.env"
    echo "Broker node $NODE: AMQP 127.0.0.1:$NODE_PORT, distribution $DIST_PORT, epmd $EPMD_PORT ($base)"
}

# Waits up to $2 tenths of a second for process $1 to end.
wait_gone() {
    local pid="$1" tenths="$2" i=0
    while pid_alive "$pid" && [ $i -lt "$tenths" ]; do sleep 0.1; i=$((i + 1)); done
    ! pid_alive "$pid"
}

broker_stop() {
    local state="$1"
    [ -f "$state/broker.env" ] || { echo "No broker node recorded in $state."; return 0; }
    node_env "$state"
    if pid_alive "${NODE_PID:-}" || pid_alive "${NODE_SHELL_PID:-}"; then
        as_node_owner timeout 60 "$rabbit_bin/rabbitmqctl" -n "$NODE" stop >/dev/null 2>&1 || true
    fi
    for pid in "${NODE_PID:-}" "${NODE_SHELL_PID:-}"; do
        pid_alive "$pid" || continue
        wait_gone "$pid" 100 || { kill -KILL "$pid" 2>/dev/null || true; wait_gone "$pid" 50 || true; }
    done
    # Whatever is left of the node's session (a node that never answered).
    if [ -n "${NODE_SHELL_PID:-}" ] && kill -0 -- "-$NODE_SHELL_PID" 2>/dev/null; then
        kill -KILL -- "-$NODE_SHELL_PID" 2>/dev/null || true
        local i=0
        while kill -0 -- "-$NODE_SHELL_PID" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    fi
    if pid_alive "${EPMD_PID:-}"; then
        kill -TERM "$EPMD_PID" 2>/dev/null || true
        wait_gone "$EPMD_PID" 50 || kill -KILL "$EPMD_PID" 2>/dev/null || true
    fi
    # The node's folder is throwaway; the state folder keeps the other daemons' records.
    case "$BASE" in /tmp/orva-broker.*|"$state"/node) rm -rf "$BASE" ;; esac
    rm -f "$state/broker.env"
    echo "Broker node $NODE stopped."
}

# SIGKILL to the node (tests of what survives a broker crash); epmd stays.
broker_kill() {
    local state="$1"
    node_env "$state"
    for pid in "${NODE_PID:-}" "${NODE_SHELL_PID:-}"; do
        pid_alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
    done
    [ -n "${NODE_SHELL_PID:-}" ] && kill -KILL -- "-$NODE_SHELL_PID" 2>/dev/null || true
    for pid in "${NODE_PID:-}" "${NODE_SHELL_PID:-}"; do
        [ -n "$pid" ] && { wait_gone "$pid" 100 || true; }
    done
    # epmd forgets a killed node only when its connection drops; wait for that.
    local short="${NODE%@*}" i=0
    while epmd -port "$EPMD_PORT" -names 2>/dev/null | grep -q "^name $short at" && [ $i -lt 100 ]; do
        sleep 0.1; i=$((i + 1))
    done
    echo "Broker node $NODE killed."
}

queue_depths() {
    local state="$1"
    node_env "$state"
    as_node_owner timeout 90 "$rabbit_bin/rabbitmqctl" -n "$NODE" -q list_queues name messages \
        2>/dev/null | sed 's/^/  /' || echo "  (the node does not answer)"
}

home_folder() {
    if [ -n "$home" ]; then echo "$home"
    elif [ -n "${ORVA_HOME:-}" ]; then echo "$ORVA_HOME"
    else echo "$user_home/.local/share/orva"; fi
}

daemons_start() {
    local state="$1" home_dir
    home_dir="$(home_folder)"
    # shellcheck disable=SC1090,SC1091
    . "$state/broker.env"
    local kortd="$build_dir/bin/orva-kortd" authority="$build_dir/bin/orva-authority"
    [ -x "$kortd" ] && [ -x "$authority" ] || die "build orva-kortd and orva-authority first (scripts/build.sh)"
    local uplink="amqp://127.0.0.1:$NODE_PORT"
    mkdir -p "$state/authority"
    local scenario=()
    [ -n "$scenario_file" ] && scenario=(--scenario "$scenario_file")
    # The authority first: it makes the home and its test PKI when they are missing, and its
    # queues must be there before the workstation sends.
    setsid "$authority" --broker "$uplink" --home "$home_dir" --state "$state/authority" "${scenario[@]}" \
        >"$state/authority.log" 2>&1 < /dev/null &
    local authority_pid=$!
    echo "AUTHORITY_PID=$authority_pid" > "$state/daemons.env"
    echo "HOME_DIR=$home_dir" >> "$state/daemons.env"
    local i=0
    until grep -q "ready," "$state/authority.log" 2>/dev/null; do
        if ! pid_alive "$authority_pid" || [ $i -ge 600 ]; then
            cat "$state/authority.log" >&2
            die "orva-authority did not start"
        fi
        sleep 0.1; i=$((i + 1))
    done
    setsid "$kortd" --home "$home_dir" --uplink "$uplink" >"$state/kortd.log" 2>&1 < /dev/null &
    local kortd_pid=$!
    echo "KORTD_PID=$kortd_pid" >> "$state/daemons.env"
    i=0
    until "$kortd" --home "$home_dir" status >/dev/null 2>&1; do
        if ! pid_alive "$kortd_pid" || [ $i -ge 300 ]; then
            cat "$state/kortd.log" >&2
            die "orva-kortd did not start"
        fi
        sleep 0.1; i=$((i + 1))
    done
    # shellcheck disable=SC1090,SC1091
    . "$state/daemons.env"
    echo "orva-authority (pid $AUTHORITY_PID), orva-kortd (pid $KORTD_PID) for $home_dir"
}

daemons_stop() {
    local state="$1"
    [ -f "$state/daemons.env" ] || return 0
    # shellcheck disable=SC1090,SC1091
    . "$state/daemons.env"
    for pid in "${KORTD_PID:-}" "${AUTHORITY_PID:-}"; do
        pid_alive "$pid" || continue
        kill -TERM "$pid" 2>/dev/null || true
        wait_gone "$pid" 100 || kill -KILL "$pid" 2>/dev/null || true
    done
    rm -f "$state/daemons.env"
    echo "orva-kortd and orva-authority stopped."
}

command="${1:-}"
[ $# -gt 0 ] && shift
home=""
state=""
scenario_file=""
case "$command" in
    broker-start|broker-stop|broker-kill|broker-launch)
        [ $# -eq 1 ] || die "usage: $0 $command STATE_DIR"
        "${command/-/_}" "$1"
        exit 0 ;;
esac
while [ $# -gt 0 ]; do
    case "$1" in
        --home) home="$2"; shift 2 ;;
        --state) state="$2"; shift 2 ;;
        --scenario) scenario_file="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
        *) die "unknown argument $1" ;;
    esac
done
[ -n "$state" ] || state="${XDG_STATE_HOME:-$user_home/.local/state}/orva/delivery"

case "$command" in
    start)
        broker_start "$state"
        if ! daemons_start "$state"; then
            broker_stop "$state" >/dev/null
            exit 1
        fi ;;
    stop)
        daemons_stop "$state"
        broker_stop "$state" ;;
    status)
        if [ ! -f "$state/broker.env" ]; then echo "No broker node recorded in $state."; exit 3; fi
        node_env "$state"
        echo "Node: $NODE ($(pid_alive "${NODE_PID:-}" && echo "running, pid $NODE_PID" || echo "not running"))"
        echo "Ports: AMQP 127.0.0.1:$NODE_PORT, distribution $DIST_PORT, epmd $EPMD_PORT (pid ${EPMD_PID:-?})"
        if [ -f "$state/daemons.env" ]; then
            # shellcheck disable=SC1090,SC1091
            . "$state/daemons.env"
            echo "orva-kortd: pid $KORTD_PID ($(pid_alive "$KORTD_PID" && echo running || echo gone)), home $HOME_DIR"
            echo "orva-authority: pid $AUTHORITY_PID ($(pid_alive "$AUTHORITY_PID" && echo running || echo gone))"
        fi
        echo "Queues (name, messages):"
        queue_depths "$state" ;;
    *)
        sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 3 ;;
esac

# Sourced by scripts that run programs in the background: records their PIDs in `pids`, stops them
# last-started first (the bus goes only after the programs on it), and waits for each to say it is
# ready.

pids=()

stop_children() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}

wait_for_line() {  # file, pattern, what it is; gives up after 10 s and shows the file
    for _ in $(seq 200); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "$3 did not start; its output:" >&2
    cat "$1" >&2 || true
    return 1
}

start_private_bus() {  # folder for its socket and log; exports DBUS_SESSION_BUS_ADDRESS
    dbus-daemon --session --nofork --nopidfile --print-address=1 \
        --address="unix:path=$1/bus" >"$1/bus-address" 2>"$1/bus.log" &
    pids+=($!)
    wait_for_line "$1/bus-address" "^unix:" "The private D-Bus session bus" || return 1
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$1/bus-address")"
    export DBUS_SESSION_BUS_ADDRESS
}

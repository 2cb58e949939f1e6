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

# Starts the stand-in player (the hummingtide-fake-spotify executable) on a private session bus of
# its own: it prints the bus address as its first line, and stopping it stops that bus.
start_stand_in_player() {  # executable, folder, player options...; exports DBUS_SESSION_BUS_ADDRESS
    local executable=$1 folder=$2
    shift 2
    "$executable" --private-bus "$@" \
        >"$folder/player.log" 2>&1 &
    pids+=($!)
    wait_for_line "$folder/player.log" "^ready" "The stand-in player" || return 1
    DBUS_SESSION_BUS_ADDRESS="$(grep -m1 "^unix:" "$folder/player.log")"
    export DBUS_SESSION_BUS_ADDRESS
}

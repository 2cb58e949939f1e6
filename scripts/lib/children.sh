# shellcheck shell=bash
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

wait_for_line() {  # file, pattern, what it is[, file of its errors]; gives up after 10 s, shows both
    for _ in $(seq 200); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "$3 did not start; its output:" >&2
    cat "$1" ${4:+"$4"} >&2 || true
    return 1
}

# Starts the stand-in player (the hummingtide-fake-spotify executable) on a private session bus of
# its own: it prints the bus address as its first line, and stopping it stops that bus. Its errors go
# to a file of their own: the bus daemon's warnings (such as the open-file limit it may not raise)
# would otherwise land in the middle of the address line.
start_stand_in_player() {  # executable, folder, player options...; exports DBUS_SESSION_BUS_ADDRESS
    local executable=$1 folder=$2
    shift 2
    "$executable" --private-bus "$@" \
        >"$folder/player.log" 2>"$folder/player.err" &
    pids+=($!)
    wait_for_line "$folder/player.log" "^ready" "The stand-in player" "$folder/player.err" || return 1
    DBUS_SESSION_BUS_ADDRESS="$(grep -m1 "^unix:" "$folder/player.log")"
    export DBUS_SESSION_BUS_ADDRESS
}

# shellcheck shell=bash
# Sourced (through headless_mutter.sh or headless_sway.sh) by the tests that run the helper on
# Qt's Wayland platform under a real compositor. Sets `work` (removed at exit, with everything
# started here stopped: the children last-started first, then whatever `stop_compositor` ends),
# skips (exit 77) where Qt's Wayland plugin is missing, and offers:
#   start_helper HELPER       the helper on $WAYLAND_DISPLAY with WAYLAND_DEBUG, its log in
#                             $work/helper.log; waits until /health answers; sets `running`
#   start_player PLAYER [ARG...]  the stand-in player on a private bus of its own, reporting each
#                             reading on $work/player.out, with ARGs (--cycle 1: a new track every
#                             second); exports DBUS_SESSION_BUS_ADDRESS
#   readings                  how many readings the stand-in has reported so far
#   fail MESSAGE, skip MESSAGE
# WAYLAND_DEBUG names objects interface@id before libwayland 1.23 and interface#id from it on
# (Debian 13), so the logs are searched with [@#].
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null || skip "Qt's Wayland plugin (qt6-wayland) is not installed"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
children=()  # stopped last-started first
running=''
stop_compositor() { :; }
stop_children() {
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill "${children[i]}" 2>/dev/null || true
        wait "${children[i]}" 2>/dev/null || true
    done
    stop_compositor
    rm -rf "$work"
}
trap stop_children EXIT

start_helper() {
    WAYLAND_DEBUG=1 "$1" >"$work/helper.out" 2>"$work/helper.log" &
    running=$!
    children+=("$running")
    local health=''
    for _ in $(seq 200); do
        health=$(curl -s --max-time 1 http://127.0.0.1:8375/health || true)
        [[ -n "$health" ]] && break
        kill -0 "$running" 2>/dev/null || { tail -20 "$work/helper.log" >&2; fail "the helper ended"; }
        sleep 0.1
    done
    [[ "$health" == '{"status":"ok","version":1,"platform":"linux"}' ]] || fail "no answer on /health: $health"
    # The server answers as soon as it listens, a moment before the window is shown.
    for _ in $(seq 50); do
        grep -q 'xdg_surface[@#][0-9]*\.get_toplevel' "$work/helper.log" && break
        sleep 0.1
    done
    grep -q 'xdg_surface[@#][0-9]*\.get_toplevel' "$work/helper.log" || fail "the helper made no window"
}

start_player() {
    "$1" --private-bus --report "${@:2}" >"$work/player.out" 2>"$work/player.err" &
    children+=("$!")
    for _ in $(seq 100); do grep -q '^ready' "$work/player.out" && break; sleep 0.1; done
    grep -q '^ready' "$work/player.out" || { cat "$work/player.out" "$work/player.err" >&2; fail "the stand-in player did not start"; }
    DBUS_SESSION_BUS_ADDRESS=$(grep -m1 '^unix:' "$work/player.out")
    export DBUS_SESSION_BUS_ADDRESS
}

readings() { grep -c '^read ' "$work/player.out" || true; }
changes() { grep -c '^changed ' "$work/player.out" || true; }

# Waits until the stand-in player (started with --cycle 1) has announced $1 more changes: what a
# watching window would read, so that no reading after them means the window does not watch.
await_changes() {
    local target=$(($(changes) + $1))
    for _ in $(seq $((($1 + 3) * 10))); do
        (($(changes) >= target)) && return 0
        sleep 0.1
    done
    fail "the stand-in player announced $(($(changes) - target + $1)) of $1 changes"
}

# Waits until there have been $1 readings in all; false after $2 more announced changes without.
await_readings() {
    local give_up=$(($(changes) + $2))
    until (($(readings) >= $1)); do
        (($(changes) >= give_up)) && return 1
        sleep 0.1
    done
}

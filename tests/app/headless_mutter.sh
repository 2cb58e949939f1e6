# shellcheck shell=bash
# Sourced by the tests that run the helper on Qt's Wayland platform under headless mutter (what
# GNOME runs). Sets `work` (removed at exit, with everything started here stopped), skips (exit
# 77) where mutter or Qt's Wayland plugin is missing, and offers:
#   start_mutter DISPLAY      mutter on a session bus of its own; exports WAYLAND_DISPLAY and
#                             MUTTER_BUS (that bus, where its remote desktop service is)
#   start_helper HELPER       the helper on that display with WAYLAND_DEBUG, its log in
#                             $work/helper.log; waits until /health answers; sets `running`
#   fail MESSAGE, skip MESSAGE
# WAYLAND_DEBUG names objects interface@id before libwayland 1.23 and interface#id from it on
# (Debian 13), so the logs are searched with [@#].
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

command -v mutter >/dev/null || skip "mutter is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null || skip "Qt's Wayland plugin (qt6-wayland) is not installed"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
children=()  # stopped last-started first
running=''
stop_children() {
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill "${children[i]}" 2>/dev/null || true
        wait "${children[i]}" 2>/dev/null || true
    done
    if [[ -s "$work/mutter.pid" ]]; then
        kill "$(cat "$work/mutter.pid")" 2>/dev/null || true
    fi
    if [[ -n "${compositor:-}" ]]; then wait "$compositor" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap stop_children EXIT

start_mutter() {
    # mutter's PID is kept to end it, and the bus address to reach its services.
    dbus-run-session -- sh -c 'echo $$ >"$1/mutter.pid"; echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/mutter.bus"
        exec mutter --headless --wayland --no-x11 --virtual-monitor 1280x800 --wayland-display "$2"' \
        sh "$work" "$1" >"$work/mutter.log" 2>&1 &
    compositor=$!
    for _ in $(seq 200); do
        [[ -S "$XDG_RUNTIME_DIR/$1" ]] && break
        kill -0 "$compositor" 2>/dev/null || { cat "$work/mutter.log" >&2; skip "mutter does not start here"; }
        sleep 0.1
    done
    [[ -S "$XDG_RUNTIME_DIR/$1" ]] || fail "mutter did not open its display"
    export WAYLAND_DISPLAY=$1 QT_QPA_PLATFORM=wayland
    MUTTER_BUS=$(cat "$work/mutter.bus")
    export MUTTER_BUS
    unset DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
}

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
    grep -q 'xdg_surface[@#][0-9]*\.get_toplevel' "$work/helper.log" || fail "the helper made no window"
}

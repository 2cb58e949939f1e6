# shellcheck shell=bash
# Sourced by the tests that run the helper on Qt's Wayland platform under headless mutter (what
# GNOME runs). Skips (exit 77) where mutter is missing; everything else is wayland_session.sh's.
#   start_mutter DISPLAY      mutter on a session bus of its own; exports WAYLAND_DISPLAY and
#                             MUTTER_BUS (that bus, where its remote desktop service is)
# shellcheck source-path=SCRIPTDIR source=wayland_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"

command -v mutter >/dev/null || skip "mutter is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"

stop_compositor() {
    if [[ -s "$work/mutter.pid" ]]; then
        kill "$(cat "$work/mutter.pid")" 2>/dev/null || true
    fi
    if [[ -n "${compositor:-}" ]]; then wait "$compositor" 2>/dev/null || true; fi
}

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

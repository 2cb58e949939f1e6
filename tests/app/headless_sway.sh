# shellcheck shell=bash
# Sourced by the tests that run the helper on Qt's Wayland platform under headless sway (a wlroots
# compositor), with no bar and so no tray. Skips (exit 77) where sway is missing; everything else
# is wayland_session.sh's.
#   start_sway                sway on a runtime directory of its own; exports WAYLAND_DISPLAY (the
#                             socket's full path) and SWAYSOCK (its IPC socket, for swaymsg)
# sway refuses to run as root, so as root it runs as nobody, with a runtime directory of nobody's.
# shellcheck source-path=SCRIPTDIR source=wayland_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"

command -v sway >/dev/null || skip "sway is not installed"
command -v swaymsg >/dev/null || skip "swaymsg is not installed"

stop_compositor() {
    if [[ -n "${compositor:-}" ]]; then
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
}

start_sway() {
    local runtime="$work/sway-runtime" as=()
    mkdir -m 700 "$runtime"
    printf 'output HEADLESS-1 resolution 1280x800\n' >"$work/sway.config"
    if [[ $(id -u) -eq 0 ]]; then
        command -v setpriv >/dev/null || skip "setpriv is not installed (sway will not run as root)"
        chown 65534:65534 "$runtime"
        chmod 755 "$work"
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    env XDG_RUNTIME_DIR="$runtime" HOME="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman "${as[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    compositor=$!
    local display=''
    for _ in $(seq 200); do
        display=$(compgen -G "$runtime/wayland-*[0-9]" | head -1 || true)
        [[ -n "$display" && -S "$display" ]] && compgen -G "$runtime/sway-ipc.*.sock" >/dev/null && break
        kill -0 "$compositor" 2>/dev/null || { cat "$work/sway.log" >&2; skip "sway does not start here"; }
        sleep 0.1
    done
    [[ -n "$display" && -S "$display" ]] || fail "sway did not open its display"
    SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -1)
    export WAYLAND_DISPLAY=$display SWAYSOCK QT_QPA_PLATFORM=wayland
    unset DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
}

#!/usr/bin/env bash
# The helper on Qt's Wayland platform under a real compositor, headless mutter (what GNOME runs):
# it shows its window and answers /health, and a later launch started with an activation token
# makes it activate its window with exactly that token (xdg_activation_v1.activate, as the
# helper's WAYLAND_DEBUG log shows), which lets the compositor bring the window forward.
#   wayland_handover_test.sh HELPER
# Exits 77 (skipped) without mutter or Qt's Wayland platform plugin.
set -euo pipefail
helper=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

command -v mutter >/dev/null || skip "mutter is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null || skip "Qt's Wayland plugin (qt6-wayland) is not installed"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
display=hummingtide-test
compositor='' running=''
cleanup() {
    if [[ -n "$running" ]]; then kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; fi
    if [[ -n "$compositor" ]]; then
        kill "$(cat "$work/mutter.pid")" 2>/dev/null
        wait "$compositor" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A session bus of its own for the compositor; mutter's PID is kept to end it.
dbus-run-session -- sh -c 'echo $$ >"$1/mutter.pid"; exec mutter --headless --wayland --no-x11 \
    --virtual-monitor 1280x800 --wayland-display "$2"' sh "$work" "$display" \
    >"$work/mutter.log" 2>&1 &
compositor=$!
for _ in $(seq 200); do
    [[ -S "$XDG_RUNTIME_DIR/$display" ]] && break
    kill -0 "$compositor" 2>/dev/null || { cat "$work/mutter.log" >&2; skip "mutter does not start here"; }
    sleep 0.1
done
[[ -S "$XDG_RUNTIME_DIR/$display" ]] || fail "mutter did not open its display"

# The helper reads no player here: no session bus of its own.
export WAYLAND_DISPLAY=$display QT_QPA_PLATFORM=wayland DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
WAYLAND_DEBUG=1 "$helper" >"$work/helper.out" 2>"$work/helper.log" &
running=$!
health=''
for _ in $(seq 200); do
    health=$(curl -s --max-time 1 http://127.0.0.1:8375/health || true)
    [[ -n "$health" ]] && break
    kill -0 "$running" 2>/dev/null || { tail -20 "$work/helper.log" >&2; fail "the helper ended"; }
    sleep 0.1
done
[[ "$health" == '{"status":"ok","version":1,"platform":"linux"}' ]] || fail "no answer on /health: $health"
grep -q 'xdg_surface@[0-9]*\.get_toplevel' "$work/helper.log" || fail "the helper made no window"
grep -q 'xdg_activation_v1", 1)' "$work/helper.log" || skip "this mutter offers no xdg_activation_v1"

token="hummingtide-test-token-$$"
status=0
XDG_ACTIVATION_TOKEN=$token timeout 20 "$helper" 2>"$work/launch.log" || status=$?
((status == 0)) || { cat "$work/launch.log" >&2; fail "the later launch did not hand over (status $status)"; }
for _ in $(seq 50); do
    grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\", wl_surface@" "$work/helper.log" && break
    sleep 0.1
done
grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\", wl_surface@" "$work/helper.log" ||
    fail "the helper did not activate its window with the launch's token"
kill -0 "$running" 2>/dev/null || fail "the helper ended"
echo "handed over on Wayland with the launch's token"

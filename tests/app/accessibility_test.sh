#!/usr/bin/env bash
# The real helper as a screen reader and a keyboard-only user meet it: on Qt's X11 platform under
# Xvfb, with the accessibility bus of at-spi2-core started on a session bus of the test's own,
# reading the stand-in player, with a status-notifier tray on that bus. accessibility_check.py
# walks the tree over AT-SPI as Orca would, listens for what a change of song sends, and drives
# the window with real key events (xdotool).
#   accessibility_test.sh HELPER PLAYER QT_VERSION
# Exits 77 (skipped) without Xvfb, dbus-daemon, at-spi2-core, pyatspi or xdotool.
set -euo pipefail
helper=$(realpath "$1")
player=$(realpath "$2")
qt_version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
for tool in Xvfb dbus-daemon xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
# Debian's Python, which has Debian's pyatspi, whatever python3 comes first on PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
children=()  # stopped last-started first
cleanup() {
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill "${children[i]}" 2>/dev/null || true
        wait "${children[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
children+=("$!")
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; skip "Xvfb does not start here"; }
export DISPLAY=":$(head -n1 "$work/display")"

# A session bus with the system's service files, so that the accessibility bus is started on
# demand as in a desktop session; it ends with this bus.
exec {busfd}>"$work/bus"
dbus-daemon --session --nofork --print-address="$busfd" >"$work/bus.log" 2>&1 &
children+=("$!")
for _ in $(seq 100); do [[ -s "$work/bus" ]] && break; sleep 0.1; done
[[ -s "$work/bus" ]] || { cat "$work/bus.log" >&2; fail "the session bus did not start"; }
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# The website opens through xdg-open, which here writes down what it was given.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
echo "\$1" >>"$work/opened"
SCRIPT
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

"$python" "$(dirname "$0")/accessibility_check.py" tray >"$work/tray.log" 2>&1 &
children+=("$!")
for _ in $(seq 100); do grep -q '^tray ready' "$work/tray.log" && break; sleep 0.1; done
grep -q '^tray ready' "$work/tray.log" || { cat "$work/tray.log" >&2; fail "the stand-in tray did not start"; }

# A new track every 6 s; the confirming reading 5 s after each finds the same one.
"$player" --report --cycle 6 >"$work/player.out" 2>"$work/player.err" &
children+=("$!")
for _ in $(seq 100); do grep -q '^ready' "$work/player.out" && break; sleep 0.1; done

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset WAYLAND_DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
"$helper" >"$work/helper.out" 2>"$work/helper.log" &
running=$!
children+=("$running")
for _ in $(seq 200); do
    [[ -n "$(curl -s --max-time 1 http://127.0.0.1:8375/health || true)" ]] && break
    kill -0 "$running" 2>/dev/null || { tail -20 "$work/helper.log" >&2; fail "the helper ended"; }
    sleep 0.1
done

status=0
HELPER="$helper" HELPER_PID="$running" WORK="$work" QT_VERSION="$qt_version" \
    "$python" "$(dirname "$0")/accessibility_check.py" check || status=$?
if ((status != 0)); then
    tail -20 "$work/helper.log" >&2
    exit "$status"
fi
# The check ended with Ctrl+Q in the window: the helper quits as the menu's Quit does.
for _ in $(seq 100); do kill -0 "$running" 2>/dev/null || break; sleep 0.1; done
kill -0 "$running" 2>/dev/null && fail "Ctrl+Q did not quit the helper"
wait "$running" || fail "the helper quit with status $?"
echo "names, roles, spoken changes, keyboard and tray menu as expected"

#!/usr/bin/env bash
# Wayland never tells a program that its window was minimized or brought back, so the helper
# follows its own minimize. Under headless mutter, without a tray, reading the stand-in player:
# the compositor's close key (Alt+F4, pressed through mutter's remote desktop service) makes the
# helper minimize its window, and from then on it reads nothing, also after a later launch without
# an activation token, which mutter does not let bring the window back; once the compositor brings
# the window back (Alt+Tab activates it), it reads at once and then on each change the player
# announces again (the stand-in moves to the next track every second).
#   wayland_minimize_test.sh HELPER PLAYER PRESS_KEYS
# Exits 77 (skipped) without mutter or Qt's Wayland platform plugin.
helper=$(realpath "$1")
player=$(realpath "$2")
press_keys=$(realpath "$3")
# shellcheck source-path=SCRIPTDIR source=headless_mutter.sh
source "$(dirname "$0")/headless_mutter.sh"

# Waits up to $2 tenths of a second for more than $1 readings.
read_after() {
    for _ in $(seq "$2"); do
        (($(readings) > $1)) && return 0
        sleep 0.1
    done
    return 1
}
press() {
    local status=0
    DBUS_SESSION_BUS_ADDRESS=$MUTTER_BUS "$press_keys" "$@" 2>>"$work/keys.log" || status=$?
    ((status != 2)) || { cat "$work/keys.log" >&2; skip "this mutter has no remote desktop service"; }
    ((status == 0)) || { cat "$work/keys.log" >&2; fail "mutter did not take the keys $*"; }
}

start_mutter hummingtide-minimize
start_player "$player" --cycle 1
start_helper "$helper"

# Shown: a reading on each announced change, one a second.
shown=$(readings)
sleep 2.5
(($(readings) >= shown + 2)) || fail "the shown window read $(($(readings) - shown)) times in 2.5 s"

press Alt+F4
for _ in $(seq 50); do grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" && break; sleep 0.1; done
grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" ||
    fail "the helper did not minimize its window on the compositor's close"
sleep 0.5  # a reading already under way may still finish
minimized=$(readings)
sleep 3
(($(readings) == minimized)) || fail "the minimized window read $(($(readings) - minimized)) times in 3 s"

status=0
timeout 20 "$helper" 2>"$work/launch.log" || status=$?
((status == 0)) || { cat "$work/launch.log" >&2; fail "the later launch did not hand over (status $status)"; }
sleep 2
(($(readings) == minimized)) ||
    fail "the window still minimized after a launch without a token read $(($(readings) - minimized)) times"

press Alt+Tab
read_after "$minimized" 10 || fail "the window brought back by the compositor read nothing within 1 s"
back=$(readings)
sleep 2.5
(($(readings) >= back + 2)) || fail "the window brought back read $(($(readings) - back)) times in 2.5 s"
kill -0 "$running" 2>/dev/null || fail "the helper ended"
echo "minimized on Wayland: no readings; brought back: read at once and on every change"

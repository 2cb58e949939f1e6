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
await_readings $((shown + 2)) 4 || fail "the shown window read $(($(readings) - shown)) times in 4 changes"

press Alt+F4
for _ in $(seq 50); do grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" && break; sleep 0.1; done
grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" ||
    fail "the helper did not minimize its window on the compositor's close"
await_changes 2  # a reading of a change announced as the window went may still finish
minimized=$(readings)
await_changes 3
(($(readings) == minimized)) || fail "the minimized window read $(($(readings) - minimized)) times in 3 changes"

status=0
timeout 20 "$helper" 2>"$work/launch.log" || status=$?
((status == 0)) || { cat "$work/launch.log" >&2; fail "the later launch did not hand over (status $status)"; }
await_changes 2
(($(readings) == minimized)) ||
    fail "the window still minimized after a launch without a token read $(($(readings) - minimized)) times"

press Alt+Tab
# Coming back reads at once; at the latest the next change is read.
await_readings $((minimized + 1)) 2 || fail "the window brought back by the compositor read nothing"
back=$(readings)
await_readings $((back + 2)) 4 || fail "the window brought back read $(($(readings) - back)) times in 4 changes"
kill -0 "$running" 2>/dev/null || fail "the helper ended"
echo "minimized on Wayland: no readings; brought back: read at once and on every change"

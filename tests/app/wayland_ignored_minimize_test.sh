#!/usr/bin/env bash
# Compositors of the wlroots family (sway among them) ignore a window's request to be minimized:
# the window stays mapped and focused, and no activation will ever come to say it is back. Under
# headless sway, without a tray, reading the stand-in player: the compositor's close (swaymsg
# kill) makes the helper minimize its window, sway leaves it where it is, and the helper must go
# on reading the player's announced changes (the stand-in has one a second), as for any window
# on screen.
#   wayland_ignored_minimize_test.sh HELPER PLAYER
# Exits 77 (skipped) without sway or Qt's Wayland platform plugin.
helper=$(realpath "$1")
player=$(realpath "$2")
# shellcheck source-path=SCRIPTDIR source=headless_sway.sh
source "$(dirname "$0")/headless_sway.sh"

start_sway
start_player "$player" --cycle 1
start_helper "$helper"
window='[app_id="hummingtide-helper"]'
# The window is sway's once its first frame is committed, a moment after /health answers.
for _ in $(seq 50); do swaymsg "$window focus" >"$work/swaymsg.log" 2>&1 && break; sleep 0.1; done
swaymsg "$window focus" >"$work/swaymsg.log" 2>&1 || { cat "$work/swaymsg.log" >&2; fail "sway shows no window of the helper"; }

shown=$(readings)
await_readings $((shown + 2)) 4 || fail "the shown window read $(($(readings) - shown)) times in 4 changes"

swaymsg "$window kill" >"$work/swaymsg.log" 2>&1 || { cat "$work/swaymsg.log" >&2; fail "sway did not close the window"; }
for _ in $(seq 50); do grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" && break; sleep 0.1; done
grep -q 'xdg_toplevel[@#][0-9]*\.set_minimized()' "$work/helper.log" ||
    fail "the helper did not minimize its window on the compositor's close"
await_changes 1  # the helper looks a moment after its minimize whether the window went away
kept=$(readings)
await_readings $((kept + 2)) 4 ||
    fail "the window sway kept on screen read $(($(readings) - kept)) times in 4 changes"
kill -0 "$running" 2>/dev/null || fail "the helper ended"
echo "minimize ignored by the compositor: the window kept on screen reads on every change"

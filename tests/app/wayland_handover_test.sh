#!/usr/bin/env bash
# The helper on Qt's Wayland platform under a real compositor, headless mutter (what GNOME runs):
# it shows its window and answers /health, activating the window with its own launch's token; and
# a later launch started with an activation token makes it activate its window with exactly that
# token (xdg_activation_v1.activate, as the helper's WAYLAND_DEBUG log shows), which lets the
# compositor bring the window forward.
#   wayland_handover_test.sh HELPER
# Exits 77 (skipped) without mutter or Qt's Wayland platform plugin.
helper=$(realpath "$1")
# shellcheck source-path=SCRIPTDIR source=headless_mutter.sh
source "$(dirname "$0")/headless_mutter.sh"

start_mutter hummingtide-test
# The helper reads no player here: no session bus of its own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
activated_with() {  # token: whether the helper's log shows its window activated with it
    grep -q "xdg_activation_v1[@#][0-9]*\.activate(\"$1\", wl_surface[@#]" "$work/helper.log"
}

first_token="hummingtide-first-token-$$"
XDG_ACTIVATION_TOKEN=$first_token start_helper "$helper"
grep -q 'xdg_activation_v1", 1)' "$work/helper.log" || skip "this mutter offers no xdg_activation_v1"
for _ in $(seq 50); do activated_with "$first_token" && break; sleep 0.1; done
activated_with "$first_token" || fail "the helper did not activate its first window with its launch's token"

token="hummingtide-test-token-$$"
status=0
XDG_ACTIVATION_TOKEN=$token timeout 20 "$helper" 2>"$work/launch.log" || status=$?
((status == 0)) || { cat "$work/launch.log" >&2; fail "the later launch did not hand over (status $status)"; }
for _ in $(seq 50); do activated_with "$token" && break; sleep 0.1; done
activated_with "$token" || fail "the helper did not activate its window with the launch's token"
kill -0 "$running" 2>/dev/null || fail "the helper ended"
echo "handed over on Wayland with the launch's token"

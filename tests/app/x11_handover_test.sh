#!/usr/bin/env bash
# The helper on Qt's X11 platform under Xvfb: a later launch with a startup notification id
# (DESKTOP_STARTUP_ID) hands over, and the running helper, having brought its window forward,
# completes that launch's startup notification ("remove: ID=..." on the root window).
#   x11_handover_test.sh HELPER WATCHER
# Exits 77 (skipped) without Xvfb.
set -euo pipefail
helper=$(realpath "$1")
watcher=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
server='' running=''
cleanup() {
    if [[ -n "$running" ]]; then kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; fi
    if [[ -n "$server" ]]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of its own: Xvfb picks a free one and writes it to the descriptor given.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; skip "Xvfb does not start here"; }
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset WAYLAND_DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID

"$helper" >"$work/helper.out" 2>"$work/helper.log" &
running=$!
for _ in $(seq 200); do
    [[ -n "$(curl -s --max-time 1 http://127.0.0.1:8375/health || true)" ]] && break
    kill -0 "$running" 2>/dev/null || { tail -20 "$work/helper.log" >&2; fail "the helper ended"; }
    sleep 0.1
done

"$watcher" 20 >"$work/messages" &
watching=$!
for _ in $(seq 100); do grep -q watching "$work/messages" && break; sleep 0.1; done
id="hummingtide-test-$$_TIME4242"
status=0
DESKTOP_STARTUP_ID=$id timeout 20 "$helper" 2>"$work/launch.log" || status=$?
((status == 0)) || { cat "$work/launch.log" >&2; fail "the later launch did not hand over (status $status)"; }
wait "$watching" || fail "no startup notification message came"
message=$(sed -n 2p "$work/messages")
[[ "$message" == "remove: ID=\"$id\"" ]] || fail "the message was: $message"
echo "startup notification completed: $message"

#!/usr/bin/env bash
# Installs the Debian package with `apt-get install ./<package>.deb` into a throwaway root (an
# overlay over this system's own root, mounted in a mount namespace of the test's own, so nothing
# reaches the real system), starts the installed /usr/bin/hummingtide-helper there, and checks that
# it answers /health and that clicking "Start at login" in it writes an autostart entry that starts
# /usr/bin/hummingtide-helper. Then removes the package with apt-get.
#   install_package_test.sh PACKAGE_DIR VERSION CLICKER_LIBRARY
# Needs root for the namespace, the mounts and chroot; exits 77 (skipped) without them.
set -euo pipefail
package_dir=$(realpath "$1")
version=$2
clicker=$(realpath "$3")
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

if [[ -z "${HUMMINGTIDE_THROWAWAY_NAMESPACE:-}" ]]; then
    [[ $(id -u) -eq 0 ]] || skip "installing into a throwaway root needs root"
    if unshare --mount --propagation private true 2>/dev/null; then
        propagation=private
    elif ! grep -q ' shared:' /proc/self/mountinfo &&
        unshare --mount --propagation unchanged true 2>/dev/null; then
        # Inside a chroot the root is no mount point that could be made private; where no mount
        # is shared, the test's mounts cannot reach the rest of the system either.
        propagation=unchanged
    else
        skip "this system allows no private mount namespace"
    fi
    HUMMINGTIDE_THROWAWAY_NAMESPACE=1 exec unshare --mount --propagation "$propagation" "$0" "$@"
fi

address=http://127.0.0.1:8375
deb_name="hummingtide-helper_${version}_$(dpkg --print-architecture).deb"
[[ -f "$package_dir/$deb_name" ]] || fail "no $package_dir/$deb_name"
! curl -s -o /dev/null --max-time 1 "$address/health" || fail "something already answers on $address"

scratch=$(mktemp -d -t hummingtide-throwaway.XXXXXX)
root="$scratch/root"
helper_pid=""
cleanup() {
    if [[ -n "$helper_pid" ]]; then
        kill "$helper_pid" 2>/dev/null || true
        wait "$helper_pid" 2>/dev/null || true
    fi
    umount --recursive --lazy "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# The overlay's changes live in memory; the real root is only read.
mount -t tmpfs throwaway "$scratch"
mkdir "$scratch/changes" "$scratch/overlay-work" "$root"
mount -t overlay throwaway -o "lowerdir=/,upperdir=$scratch/changes,workdir=$scratch/overlay-work" "$root" ||
    fail "cannot mount an overlay of / here"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t tmpfs tmp "$root/tmp"
mount -t tmpfs run "$root/run"

mkdir -m 755 "$root/tmp/package"
cp "$package_dir/$deb_name" "$clicker" "$root/tmp/package/"
in_root=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
in_root() { "${in_root[@]}" "$@"; }

# The dependencies are already on this system, so apt has nothing to fetch.
in_root DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/package/$deb_name" ||
    fail "apt-get install of the package failed"
[[ "$(in_root dpkg-query -W -f '${Status} ${Version}' hummingtide-helper)" == "install ok installed $version" ]] ||
    fail "dpkg does not list hummingtide-helper $version as installed"
[[ -x "$root/usr/bin/hummingtide-helper" ]] || fail "no /usr/bin/hummingtide-helper after install"

home=/tmp/home
mkdir -p "$root$home/runtime"
chmod 700 "$root$home/runtime"
log="$scratch/helper.log"
# Not through the function: chroot and env replace themselves, so $! is the helper itself.
"${in_root[@]}" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="/tmp/package/$(basename "$clicker")" \
    /usr/bin/hummingtide-helper >"$log" 2>&1 &
helper_pid=$!

health=""
for _ in $(seq 200); do
    health=$(curl -s --max-time 1 "$address/health") && break
    kill -0 "$helper_pid" 2>/dev/null || { cat "$log" >&2; fail "the installed helper stopped"; }
    sleep 0.05
done
echo "GET /health: $health"
[[ "$health" == *'"status":"ok"'* && "$health" == *'"platform":"linux"'* ]] ||
    { cat "$log" >&2; fail "the installed helper does not answer /health"; }

entry="$root$home/.config/autostart/hummingtide-helper.desktop"
for _ in $(seq 200); do
    [[ -s "$entry" ]] && break
    sleep 0.05
done
[[ -s "$entry" ]] || { cat "$log" >&2; fail "no autostart entry after clicking Start at login"; }
grep -qx 'start-at-login-clicker: clicking' "$log" || fail "the click did not come from the checkbox"
echo "autostart entry: $(grep '^Exec=' "$entry")"
grep -qx 'Exec=/usr/bin/hummingtide-helper' "$entry" ||
    fail "the autostart entry does not start /usr/bin/hummingtide-helper"

kill "$helper_pid"
wait "$helper_pid" 2>/dev/null || true
helper_pid=""
! curl -s -o /dev/null --max-time 1 "$address/health" || fail "the installed helper still answers"

in_root DEBIAN_FRONTEND=noninteractive apt-get remove -y -q hummingtide-helper ||
    fail "apt-get remove failed"
[[ ! -e "$root/usr/bin/hummingtide-helper" ]] || fail "/usr/bin/hummingtide-helper is left after remove"
echo "installed, answered, registered at login and removed: $deb_name"

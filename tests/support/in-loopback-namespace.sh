#!/usr/bin/env bash
# Runs COMMAND in a network namespace of its own where only the loopback interface exists: the
# programs it starts reach nothing beyond this machine, and the helper's fixed port is theirs.
# Where no namespace can be made, the command runs in this one, and says so.
#   in-loopback-namespace.sh COMMAND [ARGUMENT]...
set -euo pipefail
isolate=(unshare --net)
[[ $(id -u) -eq 0 ]] || isolate=(unshare --net --map-root-user)
if "${isolate[@]}" true 2>/dev/null; then
    exec "${isolate[@]}" -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "in-loopback-namespace.sh: cannot make a network namespace here; $1 runs in this one" >&2
exec "$@"

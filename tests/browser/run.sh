#!/usr/bin/env bash
# Runs the browser test: installs its npm package when it is missing or stale, then runs the test
# file with node's built-in test runner in a network namespace of its own, where only the loopback
# interface exists: the browsers reach nothing beyond this machine, and the helper's fixed port is
# the test's own. CTest passes the executables in the environment.
set -euo pipefail
cd "$(dirname "$0")"
../support/npm-ci-if-stale.sh .
test_command=(node --test --test-reporter=spec now-playing.test.mjs)

exec ../support/in-loopback-namespace.sh "${test_command[@]}"

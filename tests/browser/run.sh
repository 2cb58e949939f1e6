#!/usr/bin/env bash
# Runs the browser test: installs its npm packages when they are missing or stale, then runs the
# test files with node's built-in test runner. CTest passes the executables in the environment.
set -euo pipefail
cd "$(dirname "$0")"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test --test-reporter=spec now-playing.test.mjs

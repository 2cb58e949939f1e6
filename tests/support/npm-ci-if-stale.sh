#!/usr/bin/env bash
# Installs the pinned npm packages of the folder DIR (its package-lock.json) when they are missing
# or older than the lock file, so that a test's tools are those it was written against.
#   npm-ci-if-stale.sh DIR
set -euo pipefail
cd "$1"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund --loglevel=error
fi

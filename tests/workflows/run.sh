#!/usr/bin/env bash
# Lints the GitHub workflows (lint.mjs): installs its pinned npm packages when they are missing
# or stale, then runs it over the repository. Exits 77 (skipped) without node or shellcheck.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "run.sh: skipped: node not found" >&2; exit 77; }
command -v shellcheck >/dev/null || { echo "run.sh: skipped: shellcheck not found" >&2; exit 77; }
../support/npm-ci-if-stale.sh .
exec node lint.mjs "$(cd ../.. && pwd)"

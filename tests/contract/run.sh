#!/usr/bin/env bash
# Checks docs/api/openapi.yaml with tools nobody here wrote: Spectral lints it (spectral:oas, every
# finding down to hints fails), then contract.test.mjs runs the helper with the stand-in player
# behind Prism's validation proxy, in a network namespace of its own where only loopback exists,
# so that the helper's fixed port is the test's own. CTest passes the executables in the
# environment. Exits 77 (skipped) without node.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "run.sh: skipped: node not found" >&2; exit 77; }
../support/npm-ci-if-stale.sh .
node_modules/.bin/spectral lint ../../docs/api/openapi.yaml --ruleset .spectral.yaml \
    --fail-severity=hint
test_command=(node --test --test-reporter=spec contract.test.mjs)
exec ../support/in-loopback-namespace.sh "${test_command[@]}"

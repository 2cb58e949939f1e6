#!/usr/bin/env bash
# Checks docs/api/openapi.yaml with tools nobody here wrote: Spectral lints it (spectral:oas, every
# finding down to hints fails) and so does Redocly with its recommended rules (every finding,
# warnings included, fails), then contract.test.mjs runs the helper with the stand-in player
# behind Prism's validation proxy, in a network namespace of its own where only loopback exists,
# so that the helper's fixed port is the test's own. CTest passes the executables in the
# environment. Exits 77 (skipped) without node.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "run.sh: skipped: node not found" >&2; exit 77; }
../support/npm-ci-if-stale.sh .
node_modules/.bin/spectral lint ../../docs/api/openapi.yaml --ruleset .spectral.yaml \
    --fail-severity=hint
# Redocly reports warnings with a zero exit status; it is told not to phone home.
redocly=$(REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
    node_modules/.bin/redocly lint ../../docs/api/openapi.yaml --config redocly.yaml 2>&1) ||
    { echo "$redocly" >&2; exit 1; }
if grep -qiE '(warning|error)s? (was|were) generated|You have [0-9]+ (warning|error)' <<<"$redocly"; then
    echo "$redocly" >&2
    exit 1
fi
echo "run.sh: Redocly's recommended rules find nothing"
test_command=(node --test --test-reporter=spec contract.test.mjs)
exec ../support/in-loopback-namespace.sh "${test_command[@]}"

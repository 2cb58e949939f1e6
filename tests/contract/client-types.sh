#!/usr/bin/env bash
# Checks the client module's declarations (examples/hummingtide-helper.d.ts) against
# docs/api/openapi.yaml: openapi-typescript generates the document's types, tsc compiles a page's
# use of the module against both (client/consumer.ts), and client/exports.test.mjs holds the
# module to its declarations. Exits 77 (skipped) without node.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "client-types.sh: skipped: node not found" >&2; exit 77; }
../support/npm-ci-if-stale.sh .
node_modules/.bin/openapi-typescript ../../docs/api/openapi.yaml --output generated/openapi.d.ts
node_modules/.bin/tsc --project client/tsconfig.json
exec node --test --test-reporter=spec client/exports.test.mjs

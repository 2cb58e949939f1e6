#!/usr/bin/env bash
# Checks the client package (client/) against docs/api/openapi.yaml and as a site would use it:
#   1. openapi-typescript generates the document's types; tsc compiles a page's use of the module
#      against both (client/consumer.ts), and the module is held to its declarations and its
#      behaviour in Node (client/*.test.mjs);
#   2. the package is packed (npm pack) and installed from its tarball into a consumer of its own,
#      which imports it by name (nothing may happen at import) and is compiled with --strict
#      against it and against the clients two generators make from the document: openapi-typescript's
#      types and @hey-api/openapi-ts's event-stream client, whose events must be typed as answers.
# Exits 77 (skipped) without node.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "client-types.sh: skipped: node not found" >&2; exit 77; }
../support/npm-ci-if-stale.sh .
tools=$PWD/node_modules/.bin
"$tools/openapi-typescript" ../../docs/api/openapi.yaml --output generated/openapi.d.ts
"$tools/tsc" --project client/tsconfig.json
node --test --test-reporter=spec client/exports.test.mjs client/module.test.mjs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(cd ../../client && npm pack --silent --pack-destination "$work")
echo "client-types.sh: packed $tarball ($(wc -c <"$work/$tarball") bytes)"
consumer=$work/consumer
mkdir -p "$consumer"
cp package-consumer/consumer.ts package-consumer/tsconfig.json package-consumer/import-check.mjs \
    "$consumer/"
cp generated/openapi.d.ts "$consumer/openapi.d.ts"
"$tools/openapi-ts" --input ../../docs/api/openapi.yaml --output "$consumer/hey-api" \
    --client @hey-api/client-fetch --silent
printf '{ "name": "consumer", "private": true, "type": "module" }\n' >"$consumer/package.json"
(cd "$consumer" && npm install --no-audit --no-fund --offline --loglevel=error "../$tarball")
# What the tarball holds: the module, its types, the README and the licence, nothing else.
listed=$(tar -tzf "$work/$tarball" | sort | tr '\n' ' ')
expected="package/LICENSE package/README.md package/hummingtide-helper.d.ts package/hummingtide-helper.js package/package.json "
[[ "$listed" == "$expected" ]] || { echo "client-types.sh: the tarball holds: $listed" >&2; exit 1; }
(cd "$consumer" && node import-check.mjs)
"$tools/tsc" --project "$consumer/tsconfig.json"
echo "client-types.sh: the package's consumer compiles with --strict against it and both generators"

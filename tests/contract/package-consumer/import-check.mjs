// Imports the installed package by name, as a site's code or a server-side render would, and
// checks that importing does nothing: no request, no timer, no global touched.
import assert from "node:assert/strict";
import { createRequire } from "node:module";

let requests = 0;
globalThis.fetch = () => {
    requests += 1;
    return new Promise(() => {});
};
const before = new Set(Object.keys(globalThis));
const realSetTimeout = globalThis.setTimeout;
let timers = 0;
globalThis.setTimeout = (...args) => {
    timers += 1;
    return realSetTimeout(...args);
};

const client = await import("hummingtide-helper-client");
assert.deepEqual(Object.keys(client).sort(),
                 ["HELPER_ADDRESS", "PRODUCT_ORIGIN", "positionMs", "watchPlayback"]);
// A watcher without a listener does nothing either, as on a server.
client.watchPlayback();
await new Promise((resolve) => realSetTimeout(resolve, 50));
globalThis.setTimeout = realSetTimeout;
assert.equal(requests, 0, "importing asked the helper");
assert.equal(timers, 0, "importing started a timer");
assert.deepEqual([...Object.keys(globalThis)].filter((key) => !before.has(key)), []);
const manifest = createRequire(import.meta.url)("hummingtide-helper-client/package.json");
console.log(`package-consumer: ${manifest.name}@${manifest.version} imports and does nothing`);

// The client module's behaviour that a page relies on, in Node with a stand-in fetch (Node has no
// EventSource, so the watcher polls): updates only when something the page shows changes, the
// store's subscribe and snapshot, a refused origin told apart from a missing helper, connecting
// keeping the last song, and stop() aborting what is under way. The browsers' own behaviour (the
// permission, the stream, the tabs) is tested in tests/browser.
import assert from "node:assert/strict";
import { afterEach, test } from "node:test";

const { PRODUCT_ORIGIN, watchPlayback } = await import("../../../client/hummingtide-helper.js");

const realFetch = globalThis.fetch;
afterEach(() => {
    globalThis.fetch = realFetch;
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const json = (body, status = 200) => new Response(JSON.stringify(body), {
    status, headers: { "Content-Type": "application/json" },
});
const health = { status: "ok", version: 1, platform: "linux" };
const track = (overrides = {}) => ({
    id: "spotify:track:1", name: "Song", artists: "Artist", album: "Album", durationMs: 200_000,
    explicit: null, progressMs: 10_000, receivedAt: Date.now(), isPlaying: true, artUrl: null,
    kind: "track", ...overrides,
});
// Fast enough for a test: the defaults are seconds.
const quick = { pollIntervalMs: 10, retryIntervalMs: 10, requestTimeoutMs: 200,
                shareAcrossTabs: false };

// Stands in for fetch: `answer(path, init)` returns a Response, or throws as fetch would.
function standIn(answer) {
    const calls = [];
    globalThis.fetch = async (url, init = {}) => {
        const path = new URL(url, "http://127.0.0.1:8375").pathname;
        calls.push({ path, mode: init.mode ?? "cors", signal: init.signal });
        return answer(path, init);
    };
    return calls;
}

async function until(condition, what, ms = 3000) {
    const deadline = Date.now() + ms;
    while (!condition()) {
        assert.ok(Date.now() < deadline, `timed out ${what}`);
        await sleep(5);
    }
}

test("importing and making a watcher without a listener asks nothing", async () => {
    const calls = standIn(() => json(health));
    const watcher = watchPlayback(quick);
    await sleep(50);
    assert.equal(calls.length, 0);
    assert.equal(watcher.getSnapshot().state, "connecting");
    watcher.stop();
});

test("a missing helper is said once, not at every retry", async () => {
    const calls = standIn(() => { throw new TypeError("fetch failed"); });
    const states = [];
    const watcher = watchPlayback((update) => states.push(update.state), quick);
    await until(() => calls.length >= 12, "for the retries");
    watcher.stop();
    assert.deepEqual(states, ["connecting", "helper-not-running"]);
});

test("polling answers that only move the position on make no update; a change, a seek do",
     async () => {
         const started = Date.now();
         let playing = track({ receivedAt: started, progressMs: 10_000 });
         const calls = standIn((path) => {
             if (path === "/health") return json(health);
             // Each answer read a moment later, its position moved on by as much.
             const now = Date.now();
             playing = { ...playing, receivedAt: now, progressMs: 10_000 + (now - started) };
             return json({ playback: playing });
         });
         const updates = [];
         const watcher = watchPlayback((update) => updates.push(update), quick);
         await until(() => calls.filter((c) => c.path === "/playback").length >= 10, "for polls");
         assert.deepEqual(updates.map((u) => u.state), ["connecting", "answered"]);

         playing = { ...playing, id: "spotify:track:2", name: "Next" };
         await until(() => updates.length === 3, "for the next track");
         assert.equal(updates[2].playback.name, "Next");
         const polls = calls.length;
         await until(() => calls.length >= polls + 5, "for more polls");
         assert.equal(updates.length, 3, "the same track again made an update");

         // A seek: the position jumps by more than the slack.
         const { progressMs } = playing;
         globalThis.fetch = async (url) => (new URL(url).pathname === "/health" ? json(health)
             : json({ playback: { ...playing, receivedAt: Date.now(), progressMs: progressMs + 60_000 } }));
         await until(() => updates.length === 4, "for the seek");
         watcher.stop();
     });

test("the store: subscribe gets the latest now and every change, getSnapshot stays the same " +
     "object until one", async () => {
    standIn((path) => (path === "/health" ? json(health)
        : json({ playback: null, reason: "nothingLoaded" })));
    const watcher = watchPlayback(quick);
    const seen = [];
    const unsubscribe = watcher.subscribe((update) => seen.push(update));
    assert.equal(seen.length, 1, "not called at once");
    assert.equal(seen[0], watcher.getSnapshot());
    await until(() => watcher.getSnapshot().state === "answered", "for the answer");
    const snapshot = watcher.getSnapshot();
    assert.deepEqual(snapshot, { state: "answered", playback: null, reason: "nothingLoaded",
                                 permissionKnown: false });
    await sleep(100);
    assert.equal(watcher.getSnapshot(), snapshot, "a new snapshot without a change");
    assert.ok(Object.isFrozen(snapshot));
    unsubscribe();
    const count = seen.length;
    watcher.stop();
    assert.equal(seen.length, count);
});

test("a helper that refuses the page's origin is told apart from a missing one", async () => {
    const calls = standIn((path, init) => {
        if (init.mode === "no-cors") {
            return new Response(null, { status: 200 });  // opaque in a browser: it came
        }
        throw new TypeError("Failed to fetch");  // the refusal, as CORS leaves it to the page
    });
    const updates = [];
    const watcher = watchPlayback((update) => updates.push(update), quick);
    await until(() => updates.some((u) => u.state === "origin-not-allowed"), "for the refusal");
    watcher.stop();
    assert.deepEqual(updates.at(-1), { state: "origin-not-allowed", playback: null, reason: null,
                                       permissionKnown: false, requiredOrigin: PRODUCT_ORIGIN });
    assert.ok(calls.some((c) => c.mode === "no-cors"));
    assert.ok(!updates.some((u) => u.state === "helper-not-running"));
});

test("a refusal a proxy lets the page read (403) is the same state", async () => {
    standIn((path) => json({}, 403));
    const updates = [];
    const watcher = watchPlayback((update) => updates.push(update), { ...quick, helper: "http://127.0.0.1:8375/" });
    await until(() => updates.some((u) => u.state === "origin-not-allowed"), "for the refusal");
    watcher.stop();
});

test("a helper that takes requests and does not answer is not responding", async () => {
    standIn((path, init) => new Promise((resolve, reject) => {
        init.signal.addEventListener("abort", () => reject(init.signal.reason));
    }));
    const updates = [];
    const watcher = watchPlayback((update) => updates.push(update), quick);
    await until(() => updates.some((u) => u.state === "helper-not-responding"), "for the time-out");
    watcher.stop();
});

test("connecting again keeps the song until the helper says otherwise", async () => {
    standIn((path) => (path === "/health" ? json(health) : json({ playback: track() })));
    const watcher = watchPlayback(quick);
    const updates = [];
    watcher.subscribe((update) => updates.push(update));
    await until(() => watcher.getSnapshot().state === "answered", "for the song");
    const song = watcher.getSnapshot().playback;
    // Looking for the helper again (as a tab that comes back on screen does).
    watcher.connect();
    const lookingAgain = updates.at(-1);
    assert.equal(lookingAgain.state, "connecting");
    assert.equal(lookingAgain.playback, song);
    await until(() => watcher.getSnapshot().state === "answered", "for the helper again");
    assert.equal(watcher.getSnapshot().playback, song, "the same song came as a new one");
    watcher.stop();
});

test("stop() aborts the requests under way and calls back no more", async () => {
    const calls = standIn((path, init) => new Promise((resolve, reject) => {
        init.signal.addEventListener("abort", () => reject(init.signal.reason));
    }));
    const updates = [];
    const watcher = watchPlayback((update) => updates.push(update),
                                  { ...quick, requestTimeoutMs: 60_000 });
    await until(() => calls.length === 1, "for the first request");
    const count = updates.length;
    watcher.stop();
    assert.equal(calls[0].signal.aborted, true, "the request was left running");
    await sleep(50);
    assert.equal(updates.length, count);
});

// Hummingtide Helper's client for web pages: what Spotify plays on the visitor's computer, as the
// helper on http://127.0.0.1:8375 tells it. One ES module, no dependencies, no build step; its
// types are in hummingtide-helper.d.ts beside it, and the answers it passes on are those of the
// helper's API contract (docs/api/openapi.yaml in the helper's repository).
//
//     import { watchPlayback } from "hummingtide-helper-client";
//     const watcher = watchPlayback((update) => render(update));   // or watcher.subscribe(render)
//     connectButton.onclick = () => watcher.connect();  // the browser may ask the visitor now
//     // ... and when the page or component goes away:
//     watcher.stop();
//
// The watcher is also a store: subscribe(listener) returns the function that unsubscribes, and
// getSnapshot() the latest update, the same object until something the page shows changes (what
// React's useSyncExternalStore and Svelte's stores expect).
//
// What it takes care of:
// - The permission browsers put in front of a public site's requests to this device (local network
//   access): it is read first, and the browser is made to ask only after `connect()`, which the
//   page calls from a click. Allowed or blocked later, in the question or in the site's settings,
//   it follows without a reload.
// - The helper's event stream, which pushes each change as the player announces it, with a fall
//   back to asking once a second where the stream cannot be kept, and a new try of the stream after
//   30 s, then 1, 2 and 4 minutes, and whenever the tab comes on screen again.
// - One stream for all the site's visible tabs: browsers allow six connections per host across
//   every tab, and a stream holds one for as long as it is open. The visible tabs elect a leader
//   (Web Locks) that alone talks to the helper and passes each answer on (BroadcastChannel). A
//   hidden tab holds nothing.
// - A helper that has gone ("helper-not-running") told apart from one that takes requests and does
//   not answer ("helper-not-responding"), the same in every tab; a stream silent for 30 s has the
//   helper asked whether it still answers.
// - A page the helper does not serve ("origin-not-allowed": only https://hummingtide.app may use
//   it from a browser) told apart from a missing helper and from the browser's permission.
// - Updates only when something the page shows changes: no repeated state, no answer that only
//   moves the position where it was expected to be.
//
// Importing it does nothing; nothing runs until a watcher has a listener (the function given to
// watchPlayback(), or one given to subscribe()) or connect() is called.

export const HELPER_ADDRESS = "http://127.0.0.1:8375";
// The one origin whose pages the helper serves.
export const PRODUCT_ORIGIN = "https://hummingtide.app";

const DEFAULTS = {
    helper: HELPER_ADDRESS,
    // The channel the site's tabs share their answers on; the lead's lock is named after it.
    channelName: "hummingtide-now-playing",
    shareAcrossTabs: true,
    pollIntervalMs: 1000,
    // While the helper is away there is no need to knock every second.
    retryIntervalMs: 3000,
    // The helper keeps a /playback request open until the player has answered; do not wait forever.
    requestTimeoutMs: 4000,
    // A stream given up for polling is tried again this long later, doubling at each new failure
    // up to the most.
    streamRetryFirstMs: 30_000,
    streamRetryMostMs: 240_000,
    // The helper sends a comment line on every open stream every 15 s, which EventSource does not
    // show; a stream without an event for this long has the helper asked whether it answers.
    streamSilenceMs: 30_000,
};

// What a watcher reports before it has anything to say.
const NOT_STARTED = Object.freeze({
    state: "connecting",
    playback: null,
    reason: null,
    permissionKnown: false,
});

// A position this far from where the last update said it would be is a seek the page shows.
const POSITION_SLACK_MS = 1500;

// The permission that guards requests to 127.0.0.1, under the names browsers have used for it, most
// precise first: loopback-network (current Chromium and Firefox), local-network-access (the first
// name, kept by Chromium as an alias), local-network (the rest of the local network).
const PERMISSION_NAMES = ["loopback-network", "local-network-access", "local-network"];

// A stream that breaks this many times in a row, with no event in between, or that is refused
// (all the helper's streams taken), is given up for polling (a proxy or an old helper that cannot
// keep it open).
const STREAM_BREAKS_BEFORE_POLLING = 3;

// Where the player is now, in milliseconds: the position the helper read plus the time since, while
// playing, never past the duration. `receivedAt` is the helper's wall clock on this same computer,
// so Date.now() compares with it.
export function positionMs(snapshot, now = Date.now()) {
    const sinceReading = snapshot.isPlaying ? Math.max(0, now - snapshot.receivedAt) : 0;
    const position = snapshot.progressMs + sinceReading;
    return snapshot.durationMs > 0 ? Math.min(position, snapshot.durationMs) : position;
}

// Whether a page shows `next` differently from `shown`: anything but a position that moved on as
// `shown` said it would.
function playbackShowsDifferently(shown, next) {
    if (shown === null || next === null) {
        return shown !== next;
    }
    for (const key of ["id", "name", "artists", "album", "durationMs", "isPlaying", "artUrl",
                       "kind", "explicit"]) {
        if (shown[key] !== next[key]) {
            return true;
        }
    }
    return Math.abs(positionMs(shown, next.receivedAt) - next.progressMs) > POSITION_SLACK_MS;
}

function updateShowsDifferently(shown, next) {
    return shown.state !== next.state || shown.reason !== next.reason ||
        shown.permissionKnown !== next.permissionKnown ||
        shown.requiredOrigin !== next.requiredOrigin ||
        playbackShowsDifferently(shown.playback, next.playback);
}

function timeoutError() {
    const message = "Hummingtide Helper did not answer in time";
    return typeof DOMException === "function" ? new DOMException(message, "TimeoutError")
        : Object.assign(new Error(message), { name: "TimeoutError" });
}

export function watchPlayback(first, second) {
    let onUpdate = null;
    let options = {};
    if (typeof first === "function") {
        onUpdate = first;
        options = second ?? {};
    } else if (first === undefined || (typeof first === "object" && first !== null)) {
        options = first ?? {};
        if (second !== undefined) {
            throw new TypeError("watchPlayback: options come first when there is no function");
        }
    } else {
        throw new TypeError("watchPlayback takes a function to call with each update, or options");
    }
    for (const name of Object.keys(options)) {
        if (!Object.hasOwn(DEFAULTS, name)) {
            // A misspelt option would otherwise be passed over without a word.
            throw new TypeError(`watchPlayback: no option "${name}"`);
        }
    }
    const settings = { ...DEFAULTS, ...options };
    // An absolute address, or one on the page's own origin such as "/hummingtide" behind a
    // development server's proxy.
    const helper = settings.helper.replace(/\/+$/, "");
    const hasLocation = typeof location === "object" && location !== null;
    // A helper reached through the page's own origin is no request to this device as far as the
    // browser can tell, so no permission guards it.
    const helperOnPageOrigin = (() => {
        try {
            return hasLocation && new URL(helper, location.href).origin === location.origin;
        } catch {
            return false;
        }
    })();

    // The browser's PermissionStatus for reaching this device, or null where the Permissions API
    // does not know any of the names (no such guard, or one the page cannot see).
    let permission = null;
    // Set by connect(): the visitor agreed that the page may make the browser ask.
    let connectRequested = false;
    // A request got through while the permission still said "prompt": this browser does not guard
    // this page (for example a page served from this computer itself), so the state is moot.
    let guardBypassed = false;
    // The permission has been read (or found unreadable): start() has run at least once.
    let permissionRead = false;
    let stopped = false;
    // Each start of the request loop gets a new number; an older loop stops at its next step.
    let round = 0;
    let timer = 0;
    // The open event stream, while this tab leads with one.
    let source = null;
    let streamBreaks = 0;
    // While polling for want of a stream: when to try the stream again, and how long the next
    // wait is.
    let streamRetryAt = 0;
    let streamRetryMs = settings.streamRetryFirstMs;
    // Ends this tab's lead (resolves the lock's promise), or stops waiting for it.
    let endLead = null;
    let leading = false;
    // The helper was found in this round: answers passed on by the leading tab may show here.
    let following = false;
    // The last answer shown, passed to tabs that join.
    let lastAnswer = null;
    // Requests under way, each with its own controller: stop() aborts them.
    const inflight = new Set();
    // Set once the watcher has begun talking (at its first listener, or connect()).
    let started = false;
    // What subscribers were last given (the store's snapshot), and who listens.
    let published = NOT_STARTED;
    const listeners = new Set();
    let silenceTimer = 0;

    const canBroadcast = settings.shareAcrossTabs && typeof BroadcastChannel === "function";
    // Opened when the watcher begins.
    let channel = null;
    const canShareLead = canBroadcast && typeof navigator === "object" &&
        typeof navigator.locks?.request === "function";
    const leadLock = `${settings.channelName}-lead`;
    const hasDocument = typeof document === "object" && document !== null;
    const hidden = () => hasDocument && document.hidden;
    const hasEventSource = () => typeof EventSource === "function";

    // Publishes what the page shows now, unless it shows the same as what was last published.
    function update(state, answer = null, extra = {}) {
        if (stopped) {
            return;
        }
        let playback = null;
        let reason = null;
        if (state === "answered") {
            playback = answer?.playback ?? null;
            // An earlier helper may leave the reason out.
            reason = playback === null ? answer?.reason ?? "nothingLoaded" : null;
        } else if (state === "connecting") {
            // Looking again (a tab back on screen, say): the song stays until the helper says.
            playback = published.playback;
        }
        const next = { state, playback, reason, permissionKnown: permission !== null, ...extra };
        if (!updateShowsDifferently(published, next)) {
            return;
        }
        // The snapshot keeps the playback it was published with while only the position moves on.
        if (!playbackShowsDifferently(published.playback, next.playback)) {
            next.playback = published.playback;
        }
        published = Object.freeze(next);
        for (const listener of [...listeners]) {
            try {
                listener(published);
            } catch (error) {
                // The page's own fault: report it as uncaught, and keep watching.
                setTimeout(() => { throw error; });
            }
        }
    }

    async function readPermission() {
        if (typeof navigator !== "object" || !navigator.permissions?.query) {
            return null;
        }
        for (const name of PERMISSION_NAMES) {
            try {
                return await navigator.permissions.query({ name });
            } catch {
                // This browser does not know the name (TypeError): try the next one.
            }
        }
        return null;
    }

    // "granted", "denied", "prompt", or "not-applicable" when no guard applies as far as the page
    // can tell.
    function access() {
        if (permission === null || guardBypassed || helperOnPageOrigin) {
            return "not-applicable";
        }
        return permission.state;
    }

    // One request, aborted at the time limit or by stop(). Resolves with the parsed answer; an
    // answer other than 2xx (one the page may read) rejects with its `status`.
    async function ask(path, { mode = "cors" } = {}) {
        const controller = new AbortController();
        const deadline = setTimeout(() => controller.abort(timeoutError()),
                                    settings.requestTimeoutMs);
        inflight.add(controller);
        try {
            const response = await fetch(helper + path, {
                cache: "no-store",
                mode,
                signal: controller.signal,
            });
            if (mode === "no-cors") {
                return null;  // opaque: that it came is all there is to know
            }
            if (!response.ok) {
                throw Object.assign(
                    new Error(`Hummingtide Helper answered ${response.status} to ${path}`),
                    { status: response.status });
            }
            return await response.json();
        } finally {
            clearTimeout(deadline);
            inflight.delete(controller);
        }
    }

    // A request failed without a time-out: the helper refusing this page's origin looks to the
    // page like no helper at all (it may not read the refusal), so an opaque request, which the
    // page may make but not read, tells the two apart: it comes back when the helper is there.
    async function diagnose(error, myRound, { told = false } = {}) {
        if (timedOut(error)) {
            failed({ silent: true, told });
            return;
        }
        let refused = error?.status === 403;
        if (!refused && !helperOnPageOrigin && error?.status === undefined) {
            try {
                await ask("/health", { mode: "no-cors" });
                refused = true;
            } catch {
                refused = false;
            }
        }
        if (myRound !== round) {
            return;
        }
        if (refused) {
            originRefused();
        } else {
            failed({ told });
        }
    }

    // The helper answers only pages of PRODUCT_ORIGIN; this one is elsewhere (a development server,
    // a staging host). Looked for again now and then, in case the page is fixed behind a proxy.
    function originRefused() {
        stopTalking();
        const myRound = round;
        // A request got through: whatever the permission says, it does not stand in the way.
        guardBypassed = true;
        update("origin-not-allowed", null, { requiredOrigin: PRODUCT_ORIGIN });
        if (!hidden()) {
            timer = setTimeout(() => findHelper(myRound), settings.streamRetryFirstMs);
        }
    }

    // Decides from the permission what to do now, and stops whatever the previous decision started.
    function start() {
        if (stopped) {
            return;
        }
        stopTalking();
        const state = access();
        if (state === "denied") {
            update("permission-denied");
        } else if (state === "prompt" && !connectRequested) {
            // Asking on load, with no action of the visitor, is what browsers advise against.
            update("permission-prompt");
        } else {
            update(state === "prompt" ? "permission-asking" : "connecting");
            findHelper(round);
        }
    }

    // Ends whatever this tab has going with the helper: the request loop, the stream, the lead.
    function stopTalking() {
        round += 1;
        clearTimeout(timer);
        following = false;
        closeStream();
        if (endLead !== null) {
            endLead();
            endLead = null;
        }
        leading = false;
    }

    // A request failed: say why, as far as the permission tells, and retry only where that helps.
    // `silent`: the helper took the connection and did not answer in time. `told`: another tab
    // found it so and has told the rest.
    function failed({ silent = false, told = false } = {}) {
        if (leading) {
            // The followers look for the helper themselves, and say what this tab says.
            channel?.postMessage({ type: "lost", silent });
        } else if (silent && !told) {
            // The other tabs look again, so that all of them say the same.
            channel?.postMessage({ type: "silent" });
        }
        stopTalking();
        const myRound = round;
        const state = access();
        if (state === "denied") {
            update("permission-denied");  // the permission's change event starts again
        } else if (state === "prompt") {
            // Not answered yet, or the question was dismissed: the visitor may ask again.
            connectRequested = false;
            update("permission-prompt");
        } else {
            update(silent ? "helper-not-responding" : "helper-not-running");
            // A helper that comes back may keep a stream open again.
            streamBreaks = 0;
            if (!hidden()) {
                timer = setTimeout(() => findHelper(myRound), settings.retryIntervalMs);
            }
        }
    }

    function timedOut(error) {
        return error?.name === "TimeoutError";
    }

    async function findHelper(myRound) {
        try {
            const health = await ask("/health");
            if (health.status !== "ok") {
                throw Object.assign(new Error("Hummingtide Helper is not healthy"), { status: 0 });
            }
        } catch (error) {
            if (myRound === round) {
                await diagnose(error, myRound);
            }
            return;
        }
        if (myRound === round) {
            if (access() === "prompt") {
                guardBypassed = true;
            }
            follow(myRound);
        }
    }

    // The helper answers: take the lead when no other visible tab has it, and pass on what the
    // leading tab sends meanwhile.
    function follow(myRound) {
        following = true;
        if (!canShareLead) {
            if (!hidden()) {
                lead(myRound);
            }
            return;
        }
        channel.postMessage({ type: "hello" });  // the leading tab answers with what it shows
        if (hidden()) {
            return;  // visible again: start() comes back here
        }
        const waiting = new AbortController();
        endLead = () => waiting.abort();
        navigator.locks.request(leadLock, { signal: waiting.signal }, () => {
            if (myRound !== round) {
                return undefined;
            }
            return new Promise((resolve) => {
                endLead = resolve;
                lead(myRound);
            });
        }).catch(() => {
            // Stopped waiting for the lead (AbortError): nothing to undo.
        });
    }

    function lead(myRound) {
        leading = true;
        if (hasEventSource() && streamBreaks < STREAM_BREAKS_BEFORE_POLLING) {
            listen(myRound);
        } else {
            poll(myRound);
        }
    }

    // The helper's event stream: one event now, then one for each change the player announces.
    function listen(myRound) {
        const stream = new EventSource(helper + "/playback/events");
        source = stream;
        watchSilence(myRound, stream);
        stream.addEventListener("message", (event) => {
            if (myRound !== round) {
                return;
            }
            streamBreaks = 0;
            streamRetryMs = settings.streamRetryFirstMs;
            watchSilence(myRound, stream);
            show(JSON.parse(event.data));
        });
        stream.addEventListener("error", () => {
            if (myRound !== round || source !== stream) {
                return;
            }
            streamBreaks += 1;
            if (stream.readyState === EventSource.CONNECTING) {
                // Broken: the browser opens it again by itself, but a helper that quit should
                // show as such now, not after the retries.
                ask("/health").catch((error) => {
                    if (myRound === round && source === stream) {
                        diagnose(error, myRound);
                    }
                });
            }
            // A stream that could not be opened (the helper refused it, an answer that is no
            // stream) is closed by the browser; a broken one is opened again after the helper's
            // retry delay, until it has broken too often in a row.
            if (stream.readyState === EventSource.CLOSED ||
                streamBreaks >= STREAM_BREAKS_BEFORE_POLLING) {
                streamBreaks = STREAM_BREAKS_BEFORE_POLLING;
                // Streams that free up later are worth another try, less often each time.
                streamRetryAt = Date.now() + streamRetryMs;
                streamRetryMs = Math.min(2 * streamRetryMs, settings.streamRetryMostMs);
                closeStream();
                poll(myRound);  // a gone helper shows as its failure
            }
        });
    }

    // A stream that brings no event for a while may belong to a helper that hangs (its comment
    // lines do not reach the page): one that does not answer /health in time is not responding.
    function watchSilence(myRound, stream) {
        clearTimeout(silenceTimer);
        silenceTimer = setTimeout(() => {
            if (myRound !== round || source !== stream) {
                return;
            }
            ask("/health").then(() => {
                if (myRound === round && source === stream) {
                    watchSilence(myRound, stream);
                }
            }, (error) => {
                if (myRound === round && source === stream) {
                    diagnose(error, myRound);
                }
            });
        }, settings.streamSilenceMs);
    }

    function closeStream() {
        clearTimeout(silenceTimer);
        source?.close();
        source = null;
    }

    function show(answer) {
        lastAnswer = answer;
        if (leading) {
            channel?.postMessage({ type: "playback", answer });
        }
        update("answered", answer);
    }

    async function poll(myRound) {
        const started = performance.now();
        let answer;
        try {
            answer = await ask("/playback");
        } catch (error) {
            // The helper quit, stopped answering, or the browser stopped letting the page reach it.
            if (myRound === round) {
                await diagnose(error, myRound);
            }
            return;
        }
        if (myRound !== round) {
            return;
        }
        show(answer);
        if (hasEventSource() && Date.now() >= streamRetryAt) {
            // Time to try the stream again.
            streamBreaks = 0;
            listen(myRound);
            return;
        }
        // Keep a steady rhythm however long the answer took.
        const elapsed = performance.now() - started;
        timer = setTimeout(() => poll(myRound), Math.max(0, settings.pollIntervalMs - elapsed));
    }

    function heard({ data }) {
        if (data?.type === "hello" && leading && lastAnswer !== null) {
            channel.postMessage({ type: "playback", answer: lastAnswer });
        } else if (data?.type === "playback" && following && !leading) {
            show(data.answer);
        } else if (data?.type === "lost" && following && !leading) {
            failed({ silent: data.silent === true, told: true });
        } else if (data?.type === "silent" && following) {
            // Another tab found the helper silent: look again, and say so too if it is.
            const myRound = round;
            ask("/health").catch((error) => {
                if (myRound === round) {
                    diagnose(error, myRound, { told: true });
                }
            });
        }
    }

    // A hidden tab keeps no stream and leads nothing; shown again, it finds the helper anew.
    function visibilityChanged() {
        if (document.hidden) {
            if (leading || source !== null || endLead !== null) {
                const wasFollowing = following;
                stopTalking();
                following = wasFollowing;  // what the leading tab passes on still shows
            }
        } else {
            // A stream refused a while ago may have room now.
            streamBreaks = 0;
            streamRetryAt = 0;
            streamRetryMs = settings.streamRetryFirstMs;
            start();
        }
    }

    // Allowed or blocked in the question or in the site's settings: follow it without a reload.
    function permissionChanged() {
        // A new "prompt" (the choice was reset) waits for a new click again.
        connectRequested = false;
        start();
    }

    // Begins talking: the tabs' channel, the page's visibility, the permission, then the helper.
    function begin() {
        if (started || stopped) {
            return;
        }
        started = true;
        channel = canBroadcast ? new BroadcastChannel(settings.channelName) : null;
        channel?.addEventListener("message", heard);
        if (hasDocument) {
            document.addEventListener("visibilitychange", visibilityChanged);
        }
        readPermission().then((status) => {
            if (stopped) {
                return;
            }
            permission = status;
            permissionRead = true;
            permission?.addEventListener("change", permissionChanged);
            start();
        });
    }

    // The function given here hears the first update at once, as a subscriber does.
    if (onUpdate !== null) {
        listeners.add(onUpdate);
        try {
            onUpdate(published);
        } finally {
            begin();
        }
    }

    return {
        connect() {
            connectRequested = true;
            begin();
            // Before the permission is read, start() comes when it is.
            if (!stopped && permissionRead) {
                start();
            }
        },
        // Calls `listener` now with the latest update, then with each one after; the first
        // listener starts the watcher. Returns the function that unsubscribes it.
        subscribe(listener) {
            if (typeof listener !== "function") {
                throw new TypeError("subscribe needs a function to call with each update");
            }
            const entry = (update) => listener(update);
            listeners.add(entry);
            try {
                listener(published);
            } finally {
                begin();
            }
            return () => {
                listeners.delete(entry);
            };
        },
        getSnapshot() {
            return published;
        },
        stop() {
            if (stopped) {
                return;
            }
            stopTalking();
            for (const controller of inflight) {
                controller.abort();
            }
            stopped = true;
            listeners.clear();
            channel?.removeEventListener("message", heard);
            channel?.close();
            if (hasDocument) {
                document.removeEventListener("visibilitychange", visibilityChanged);
            }
            permission?.removeEventListener("change", permissionChanged);
        },
    };
}

// Hummingtide Helper's client for web pages: what Spotify plays on the visitor's computer, as the
// helper on http://127.0.0.1:8375 tells it. One ES module, no dependencies, no build step; its
// types are in hummingtide-helper.d.ts beside it, and the answers it passes on are those of
// docs/api/openapi.yaml.
//
//     import { watchPlayback } from "./hummingtide-helper.js";
//     const watcher = watchPlayback((update) => render(update));
//     connectButton.onclick = () => watcher.connect();  // the browser may ask the visitor now
//     // ... and when the page or component goes away:
//     watcher.stop();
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
//   not answer ("helper-not-responding"), the same in every tab.
//
// Importing it does nothing; nothing runs until watchPlayback() is called.

export const HELPER_ADDRESS = "http://127.0.0.1:8375";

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
};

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

export function watchPlayback(onUpdate, options = {}) {
    if (typeof onUpdate !== "function") {
        throw new TypeError("watchPlayback needs a function to call with each update");
    }
    for (const name of Object.keys(options)) {
        if (!Object.hasOwn(DEFAULTS, name)) {
            // A misspelt option would otherwise be passed over without a word.
            throw new TypeError(`watchPlayback: no option "${name}"`);
        }
    }
    const settings = { ...DEFAULTS, ...options };
    const helper = settings.helper.replace(/\/+$/, "");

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

    const canBroadcast = settings.shareAcrossTabs && typeof BroadcastChannel === "function";
    const channel = canBroadcast ? new BroadcastChannel(settings.channelName) : null;
    const canShareLead = channel !== null && typeof navigator === "object" &&
        typeof navigator.locks?.request === "function";
    const leadLock = `${settings.channelName}-lead`;
    const hasDocument = typeof document === "object" && document !== null;
    const hidden = () => hasDocument && document.hidden;
    const hasEventSource = () => typeof EventSource === "function";

    function update(state, answer = null) {
        if (stopped) {
            return;
        }
        const playback = answer?.playback ?? null;
        const reason = playback === null ? answer?.reason ?? null : null;
        try {
            onUpdate({ state, playback, reason, permissionKnown: permission !== null });
        } catch (error) {
            // The page's own fault: report it as uncaught, and keep watching.
            setTimeout(() => { throw error; });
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
        if (permission === null || guardBypassed) {
            return "not-applicable";
        }
        return permission.state;
    }

    async function ask(path) {
        const response = await fetch(helper + path, {
            cache: "no-store",
            signal: AbortSignal.timeout(settings.requestTimeoutMs),
        });
        if (!response.ok) {
            throw new Error(`Hummingtide Helper answered ${response.status} to ${path}`);
        }
        return response.json();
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
                throw new Error("Hummingtide Helper is not healthy");
            }
        } catch (error) {
            if (myRound === round) {
                failed({ silent: timedOut(error) });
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
        stream.addEventListener("message", (event) => {
            if (myRound !== round) {
                return;
            }
            streamBreaks = 0;
            streamRetryMs = settings.streamRetryFirstMs;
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
                ask("/health").catch(() => {
                    if (myRound === round && source === stream) {
                        failed();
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

    function closeStream() {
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
                failed({ silent: timedOut(error) });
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
                    failed({ silent: timedOut(error), told: true });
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

    return {
        connect() {
            connectRequested = true;
            // Before the permission is read, start() comes when it is.
            if (!stopped && permissionRead) {
                start();
            }
        },
        stop() {
            if (stopped) {
                return;
            }
            stopTalking();
            stopped = true;
            channel?.removeEventListener("message", heard);
            channel?.close();
            if (hasDocument) {
                document.removeEventListener("visibilitychange", visibilityChanged);
            }
            permission?.removeEventListener("change", permissionChanged);
        },
    };
}

// Shows what Spotify is playing on this computer, as told by Hummingtide Helper.
//
// The helper answers only on the loopback address, and only pages of https://hummingtide.app may
// read its answers. Browsers guard a public site's requests to this device with a permission (local
// network access): the page reads that permission first, asks for it only after a click, and
// tells "blocked" apart from "not running". Once it may reach the helper, it listens to the
// helper's event stream, which pushes each change as the player announces it, and falls back to
// asking once a second while trying the stream again now and then. It shows ads, podcast episodes
// and local files as what they are, and says what to do when nothing can be shown. Copy this file
// with the markup of index.html; it needs no library.
"use strict";

(() => {
    const HELPER = "http://127.0.0.1:8375";
    const POLL_INTERVAL_MS = 1000;
    // While the helper is away there is no need to knock every second.
    const RETRY_INTERVAL_MS = 3000;
    // The helper keeps a /playback request open until the player has answered; do not wait forever.
    const REQUEST_TIMEOUT_MS = 4000;
    // The permission that guards requests to 127.0.0.1, under the names browsers have used for it,
    // most precise first: loopback-network (current Chromium and Firefox), local-network-access (the
    // first name, kept by Chromium as an alias), local-network (the rest of the local network).
    const PERMISSION_NAMES = ["loopback-network", "local-network-access", "local-network"];
    // A stream that breaks this many times in a row, with no event in between, or that is refused
    // (all the helper's streams taken), is given up for polling (a proxy or an old helper that
    // cannot keep it open)...
    const STREAM_BREAKS_BEFORE_POLLING = 3;
    // ...until this long later, doubling at each new failure up to the most; and whenever the tab
    // comes on screen again.
    const STREAM_RETRY_FIRST_MS = 30_000;
    const STREAM_RETRY_MOST_MS = 240_000;
    // Browsers allow six HTTP/1.1 connections per host, shared by every tab, and an open stream
    // holds one for as long as it lives. So the visible tabs of the site share one stream: the tab
    // holding this lock leads (it alone talks to the helper) and passes each answer on over the
    // channel; the others follow. A hidden tab holds no stream and leads nothing.
    const LEAD_LOCK = "hummingtide-now-playing-lead";
    const CHANNEL = "hummingtide-now-playing";

    const element = (id) => document.getElementById(id);
    const view = {
        root: element("now-playing"),
        status: element("status"),
        message: element("message"),
        connect: element("connect"),
        track: element("track"),
        cover: element("cover"),
        title: element("title"),
        artists: element("artists"),
        album: element("album"),
        bar: element("bar"),
        barFill: element("bar-fill"),
        times: element("times"),
        elapsed: element("elapsed"),
        duration: element("duration"),
    };

    // The last snapshot the helper sent, or null; the progress bar is extrapolated from it.
    let playback = null;
    // The browser's PermissionStatus for reaching this device, or null where the Permissions API
    // does not know any of the names (no such guard, or one the page cannot see).
    let permission = null;
    // Set by the Connect button: the visitor agreed that the page may make the browser ask.
    let connectRequested = false;
    // A request got through while the permission still said "prompt": this browser does not guard
    // this page (for example a page served from this computer itself), so the state is moot.
    let guardBypassed = false;
    // Each start of the request loop gets a new number; an older loop stops at its next step.
    let round = 0;
    let timer = 0;
    // The open event stream, while this tab leads with one.
    let source = null;
    let streamBreaks = 0;
    // While polling for want of a stream: when to try the stream again, and how long the next
    // wait is.
    let streamRetryAt = 0;
    let streamRetryMs = STREAM_RETRY_FIRST_MS;
    // Ends this tab's lead (resolves the lock's promise), or stops waiting for it.
    let endLead = null;
    let leading = false;
    // The helper was found in this round: answers passed on by the leading tab may show here.
    let following = false;
    // The last answer shown, passed to tabs that join.
    let lastAnswer = null;
    const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(CHANNEL) : null;
    const canShareLead = channel !== null && typeof navigator.locks?.request === "function";

    async function readPermission() {
        if (!navigator.permissions?.query) {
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
        const response = await fetch(HELPER + path, {
            cache: "no-store",
            signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
        });
        if (!response.ok) {
            throw new Error(`Hummingtide Helper answered ${response.status} to ${path}`);
        }
        return response.json();
    }

    function showMessage(state, status, message, { connect = false } = {}) {
        playback = null;
        view.root.dataset.state = state;
        delete view.root.dataset.kind;
        view.status.textContent = status;
        view.message.textContent = message;
        view.message.hidden = false;
        view.connect.hidden = !connect;
        view.track.hidden = true;
    }

    function showConnecting() {
        showMessage("connecting", "Looking for Hummingtide Helper…", "");
        view.message.hidden = true;
    }

    function showPermissionPrompt() {
        showMessage(
            "permission-prompt",
            "Allow access to this device",
            "To show what Spotify plays, this site reads Hummingtide Helper on your computer. Your " +
                "browser will ask whether to let this site access apps and services on this " +
                "device: press Connect, then choose Allow.",
            { connect: true },
        );
    }

    function showPermissionAsking() {
        showMessage(
            "permission-asking",
            "Waiting for your answer",
            "Your browser is asking whether this site may access apps and services on this device. " +
                "Choose Allow to see what Spotify plays.",
        );
    }

    function showPermissionDenied() {
        showMessage(
            "permission-denied",
            "Access to this device is blocked",
            "Your browser blocks this site from reaching apps on this device, so it cannot see " +
                "Hummingtide Helper. To allow it again, open this site's settings (the icon at the " +
                "left of the address bar) and allow access to apps and services on this device " +
                "(local network access). This page picks the change up by itself.",
        );
    }

    function showNotRunning() {
        let message =
            "Hummingtide Helper is not running on this computer. Start it, and this page finds it " +
            "within a few seconds.";
        if (permission === null) {
            // The page cannot see the permission; the browser may still have asked for it.
            message += " If your browser asked to let this site access apps and services on this " +
                "device, choose Allow.";
        }
        showMessage("not-running", "Helper not running", message);
    }

    function showNotResponding() {
        showMessage(
            "not-responding",
            "Helper not responding",
            "Hummingtide Helper runs on this computer but does not answer. If this lasts, quit it " +
                "from its menu and start it again.",
        );
    }

    // Why the helper has nothing to show, as it says (a helper of an earlier version says nothing).
    const NO_PLAYBACK = {
        notRunning: ["spotify-not-running", "Spotify is closed",
                     "Open Spotify on this computer and play something; it shows up here."],
        nothingLoaded: ["nothing-playing", "Nothing playing",
                        "Nothing is playing in Spotify right now. Start a song and it shows up here."],
        notAllowed: ["spotify-not-allowed", "Spotify access not allowed",
                     "Hummingtide Helper may not read Spotify. On your Mac, open System Settings › " +
                         "Privacy & Security › Automation, find Hummingtide Helper and switch on " +
                         "Spotify. This page picks the change up by itself."],
        notAnswering: ["spotify-not-responding", "Spotify not responding",
                       "Spotify does not answer right now. If this lasts, quit Spotify and open " +
                           "it again."],
        unreadable: ["spotify-unreadable", "Cannot read Spotify",
                     "Spotify answered something Hummingtide Helper cannot read. Playing another " +
                         "song may help."],
    };

    function showNoPlayback(reason) {
        const [state, status, message] = NO_PLAYBACK[reason] ??
            ["nothing-playing", "Nothing playing",
             "Nothing is playing in Spotify right now, or Spotify is closed. Start a song and it " +
                 "shows up here."];
        showMessage(state, status, message);
    }

    function showPlayback(snapshot) {
        playback = snapshot;
        const kind = snapshot.kind ?? "track";
        view.root.dataset.state = snapshot.isPlaying ? "playing" : "paused";
        view.root.dataset.kind = kind;
        view.status.textContent = snapshot.isPlaying ? "Now playing" : "Paused";
        // Texts come from the player: always set them as text, never as markup.
        let title = snapshot.name;
        let byline = snapshot.artists;
        let album = snapshot.album;
        if (kind === "ad") {
            // An advertisement, with the advertiser's title when there is one; the advertiser is
            // no artist, and an ad has no album.
            title = "Advertisement";
            byline = snapshot.name;
            album = "";
        } else if (kind === "episode" && byline === "") {
            // A podcast episode: its show comes as the album.
            byline = album;
            album = "";
        }
        view.title.textContent = title;
        view.artists.textContent = byline;
        view.artists.hidden = byline === "";
        view.album.textContent = album;
        view.album.hidden = album === "";
        // Neither an ad nor one's own file has a cover of its own.
        showCover(kind === "ad" || kind === "local" ? null : snapshot.artUrl);
        // Without a duration there is nothing to fill: the elapsed time alone.
        const hasDuration = snapshot.durationMs > 0;
        view.bar.hidden = !hasDuration;
        view.duration.textContent = hasDuration ? formatTime(snapshot.durationMs) : "";
        view.message.hidden = true;
        view.connect.hidden = true;
        view.track.hidden = false;
        drawProgress();
    }

    // The cover beside the title. The helper sends an https address or null; anything else is
    // treated as null. The image shows once it has loaded, and only then: its slot keeps the same
    // size throughout, so nothing moves while it loads, when it fails, or when a track has none.
    function showCover(address) {
        const wanted = typeof address === "string" && /^https:\/\//i.test(address) ? address : null;
        if (wanted === view.cover.getAttribute("src")) {
            return;  // the same cover as before: no new request, no flicker
        }
        view.cover.hidden = true;
        if (wanted === null) {
            view.cover.removeAttribute("src");
        } else {
            view.cover.src = wanted;
        }
    }

    // Where the player is now: the reported position plus the time since the helper read it, while
    // playing. receivedAt is the helper's wall clock on this same computer, so Date.now() compares.
    function currentPositionMs(snapshot) {
        const sinceReading = snapshot.isPlaying ? Math.max(0, Date.now() - snapshot.receivedAt) : 0;
        const position = snapshot.progressMs + sinceReading;
        return snapshot.durationMs > 0 ? Math.min(position, snapshot.durationMs) : position;
    }

    function formatTime(ms) {
        const totalSeconds = Math.floor(ms / 1000);
        const minutes = Math.floor(totalSeconds / 60);
        const seconds = String(totalSeconds % 60).padStart(2, "0");
        return `${minutes}:${seconds}`;
    }

    function drawProgress() {
        if (playback === null) {
            return;
        }
        const position = currentPositionMs(playback);
        const percent = playback.durationMs > 0 ? (100 * position) / playback.durationMs : 0;
        view.barFill.style.width = `${percent}%`;
        view.bar.setAttribute("aria-valuenow", String(Math.round(percent)));
        view.elapsed.textContent = formatTime(position);
    }

    function animate() {
        drawProgress();
        requestAnimationFrame(animate);
    }

    // Decides from the permission what to do now, and stops whatever the previous decision started.
    function start() {
        stopTalking();
        const state = access();
        if (state === "denied") {
            showPermissionDenied();
        } else if (state === "prompt" && !connectRequested) {
            // Asking on load, with no action of the visitor, is what browsers advise against.
            showPermissionPrompt();
        } else {
            if (state === "prompt") {
                showPermissionAsking();
            } else if (playback === null) {
                showConnecting();
            }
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
    // `silent`: the helper took the connection and did not answer in time.
    function failed(myRound, { silent = false } = {}) {
        if (leading) {
            channel?.postMessage({ type: "lost" });  // the followers look for the helper themselves
        } else if (silent) {
            // The other tabs look again, so that all of them say the same.
            channel?.postMessage({ type: "silent" });
        }
        stopTalking();
        myRound = round;
        const state = access();
        if (state === "denied") {
            showPermissionDenied();  // the permission's change event starts again
        } else if (state === "prompt") {
            // Not answered yet, or the question was dismissed: the visitor may ask again.
            connectRequested = false;
            showPermissionPrompt();
        } else {
            if (silent) {
                showNotResponding();
            } else {
                showNotRunning();
            }
            // A helper that comes back may keep a stream open again.
            streamBreaks = 0;
            if (!document.hidden) {
                timer = setTimeout(() => findHelper(myRound), RETRY_INTERVAL_MS);
            }
        }
    }

    function answered() {
        if (access() === "prompt") {
            guardBypassed = true;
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
                failed(myRound, { silent: timedOut(error) });
            }
            return;
        }
        if (myRound === round) {
            answered();
            follow(myRound);
        }
    }

    // The helper answers: take the lead when no other visible tab has it, and show what the
    // leading tab passes on meanwhile.
    function follow(myRound) {
        following = true;
        if (!canShareLead) {
            if (!document.hidden) {
                lead(myRound);
            }
            return;
        }
        channel.postMessage({ type: "hello" });  // the leading tab answers with what it shows
        if (document.hidden) {
            return;  // visible again: start() comes back here
        }
        const waiting = new AbortController();
        endLead = () => waiting.abort();
        navigator.locks.request(LEAD_LOCK, { signal: waiting.signal }, () => {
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
        if (typeof EventSource === "function" && streamBreaks < STREAM_BREAKS_BEFORE_POLLING) {
            listen(myRound);
        } else {
            poll(myRound);
        }
    }

    // The helper's event stream: one event now, then one for each change the player announces.
    function listen(myRound) {
        const stream = new EventSource(HELPER + "/playback/events");
        source = stream;
        stream.addEventListener("message", (event) => {
            if (myRound !== round) {
                return;
            }
            streamBreaks = 0;
            streamRetryMs = STREAM_RETRY_FIRST_MS;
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
                        failed(myRound);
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
                streamRetryMs = Math.min(2 * streamRetryMs, STREAM_RETRY_MOST_MS);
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
        if (answer.playback) {
            showPlayback(answer.playback);
        } else {
            showNoPlayback(answer.reason);
        }
    }

    async function poll(myRound) {
        const started = performance.now();
        let answer;
        try {
            answer = await ask("/playback");
        } catch (error) {
            // The helper quit, stopped answering, or the browser stopped letting the page reach it.
            if (myRound === round) {
                failed(myRound, { silent: timedOut(error) });
            }
            return;
        }
        if (myRound !== round) {
            return;
        }
        show(answer);
        if (typeof EventSource === "function" && Date.now() >= streamRetryAt) {
            // Time to try the stream again.
            streamBreaks = 0;
            listen(myRound);
            return;
        }
        // Keep a steady once-a-second rhythm however long the answer took.
        const elapsed = performance.now() - started;
        timer = setTimeout(() => poll(myRound), Math.max(0, POLL_INTERVAL_MS - elapsed));
    }

    view.cover.addEventListener("load", () => {
        view.cover.hidden = false;
    });
    view.cover.addEventListener("error", () => {
        view.cover.hidden = true;
    });

    channel?.addEventListener("message", ({ data }) => {
        if (data.type === "hello" && leading && lastAnswer !== null) {
            channel.postMessage({ type: "playback", answer: lastAnswer });
        } else if (data.type === "playback" && following && !leading) {
            show(data.answer);
        } else if (data.type === "lost" && following && !leading) {
            failed(round);
        } else if (data.type === "silent" && following) {
            // Another tab found the helper silent: look again, and say so too if it is.
            const myRound = round;
            ask("/health").catch((error) => {
                if (myRound === round) {
                    failed(myRound, { silent: timedOut(error) });
                }
            });
        }
    });

    // A hidden tab keeps no stream and leads nothing; shown again, it finds the helper anew.
    document.addEventListener("visibilitychange", () => {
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
            streamRetryMs = STREAM_RETRY_FIRST_MS;
            start();
        }
    });

    view.connect.addEventListener("click", () => {
        connectRequested = true;
        start();
    });

    async function main() {
        requestAnimationFrame(animate);
        permission = await readPermission();
        // Allowed or blocked in the prompt or in the site's settings: follow it without a reload.
        permission?.addEventListener("change", () => {
            // A new "prompt" (the choice was reset) waits for a new click again.
            connectRequested = false;
            start();
        });
        start();
    }

    main();
})();

// The example page in real browsers against the real helper and the stand-in player on its private
// D-Bus session bus, served as the product website https://hummingtide.app.
//
// The website is public and the helper is on this device, so browsers guard the page's requests
// with the local network access permission. The page is made to count as public (Chromium:
// --ip-address-space-overrides; Firefox: network.lna.address_space.public.override) and each state
// of the permission is set through the browser's remote protocol: Chromium over the DevTools
// protocol, Firefox ESR over WebDriver BiDi. The same page served from this computer, where no
// permission applies, is checked in Chromium.
//
// Needs, from the environment (tests/browser/run.sh and CTest set them):
//   HUMMINGTIDE_HELPER       the hummingtide-helper executable
//   HUMMINGTIDE_FAKE_SPOTIFY the stand-in player executable
//   HUMMINGTIDE_ARTIFACTS    where screenshots are written
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Chromium } from "./chromium.mjs";
import { Firefox } from "./firefox.mjs";
import { waitInPage } from "./page-script.mjs";
import {
    ChildProcess,
    dbusSend,
    makeCertificate,
    startPageServer,
    startStandInPlayer,
    waitForAnswer,
} from "./processes.mjs";

const HELPER = "http://127.0.0.1:8375";
const PRODUCT_ORIGIN = "https://hummingtide.app";
const OTHER_ORIGIN = "https://other.example";
// The permission both engines apply to requests for 127.0.0.1 from a public page.
const PERMISSION = "loopback-network";
const examples = new URL("../../examples/", import.meta.url).pathname;
const clientPackage = new URL("../../client/", import.meta.url).pathname;
// The stand-in player's cover images, served by the page server as the website's /covers/: every
// other track of the player has one there, the rest have none.
const covers = new URL("../support/covers/", import.meta.url).pathname;
const COVER_BASE = `${PRODUCT_ORIGIN}/covers/`;
const artifacts = process.env.HUMMINGTIDE_ARTIFACTS ?? join(tmpdir(), "hummingtide-artifacts");

const parts = [];
let work;
let player;
let helper;
let pageServer;

function requireEnvironment(name) {
    const value = process.env[name];
    assert.ok(value, `${name} must name the executable to test`);
    return value;
}

async function helperPlayback() {
    const response = await fetch(`${HELPER}/playback`);
    return (await response.json()).playback;
}

async function nextTrack() {
    await dbusSend(player.busAddress, "--dest=org.mpris.MediaPlayer2.spotify",
                   "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Next");
}

// Steps the stand-in player on until the helper reads a track with a cover, or one without.
async function trackWithCover(wanted) {
    for (let step = 0; step < 4; ++step) {
        const playback = await helperPlayback();
        if (Boolean(playback?.artUrl) === wanted) {
            return playback;
        }
        await nextTrack();
    }
    throw new Error(`the stand-in player has no track ${wanted ? "with" : "without"} a cover`);
}

// Runs in the page before its own script: keeps every state the card passes through, so that a
// test can tell that a state never showed, not only that it is gone now.
function recordStates() {
    window.seenStates = [];
    new MutationObserver(() => {
        const state = document.getElementById("now-playing")?.dataset.state;
        if (state && window.seenStates[window.seenStates.length - 1] !== state) {
            window.seenStates.push(state);
        }
    }).observe(document, { subtree: true, childList: true, attributes: true,
                           attributeFilter: ["data-state"] });
}

// Runs in the page before its own script: the page's /playback requests fail, so whatever it
// shows after its first answer came from the event stream; and every title the card shows is
// kept with the moment it appeared.
function pollingSwitchedOff() {
    const realFetch = window.fetch.bind(window);
    window.fetch = (input, init) => (String(input).endsWith("/playback")
        ? Promise.reject(new TypeError("polling is switched off in this test"))
        : realFetch(input, init));
    window.shownTitles = [];
    new MutationObserver(() => {
        const title = document.getElementById("title")?.textContent;
        const shown = window.shownTitles;
        if (title && (shown.length === 0 || shown[shown.length - 1].title !== title)) {
            shown.push({ title, at: Date.now() });
        }
    }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function openExample(browser, origin, { initScripts = [], window = false } = {}) {
    const page = await browser.newPage({ window });
    await page.addInitScript(recordStates);
    for (const script of initScripts) {
        await page.addInitScript(script);
    }
    await page.goto(`${origin}/`);
    return page;
}

// A page of the site without the card: the server's "not found" page, where a test runs the
// client module itself.
async function openSitePage(browser) {
    const page = await browser.newPage();
    await page.goto(`${PRODUCT_ORIGIN}/no-card-here`);
    return page;
}

// Imports the client module into `page` and starts watching with `options`. The page keeps every
// update (window.updates), the watcher (window.watcher), when each stream was tried
// (window.streamAttempts), how many opened (window.streamsOpened), the last stream
// (window.lastStream) and how many /playback requests went out (window.polls).
async function startWatcher(page, options) {
    await page.evaluate(async (watchOptions) => {
        window.streamAttempts = [];
        window.streamsOpened = 0;
        window.polls = 0;
        window.updates = [];
        const RealEventSource = window.EventSource;
        window.EventSource = class extends RealEventSource {
            constructor(...args) {
                super(...args);
                window.streamAttempts.push(Date.now());
                window.lastStream = this;
                this.addEventListener("open", () => { window.streamsOpened += 1; });
            }
        };
        const realFetch = window.fetch.bind(window);
        window.fetch = (input, init) => {
            if (String(input).endsWith("/playback")) {
                window.polls += 1;
            }
            return realFetch(input, init);
        };
        const { watchPlayback } = await import("/client/hummingtide-helper.js");
        window.watcher = watchPlayback((update) => window.updates.push(update), watchOptions);
        return true;
    }, options);
}

// Holds `count` of the helper's event streams open from this process, as other pages would.
async function holdStreams(count) {
    const sockets = [];
    for (let i = 0; i < count; ++i) {
        const socket = connect(8375, "127.0.0.1");
        socket.setEncoding("utf8");
        let received = "";
        const opened = new Promise((resolve, reject) => {
            socket.on("data", (text) => {
                received += text;
                if (received.includes("retry: 2000")) {
                    resolve();
                }
            });
            socket.on("error", reject);
        });
        socket.write("GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n");
        sockets.push(socket);
        await opened;
    }
    return { release: () => sockets.forEach((socket) => socket.destroy()) };
}

function waitForState(page, state, timeoutMs = 10000) {
    return waitInPage(page, (wanted) => document.getElementById("now-playing").dataset.state === wanted,
                      [state], { timeoutMs, describe: `waiting for the card to be "${state}"` });
}

async function shownCard(page) {
    return page.evaluate(() => {
        const text = (id) => document.getElementById(id).textContent;
        return {
            state: document.getElementById("now-playing").dataset.state,
            status: text("status"),
            message: document.getElementById("message").hidden ? "" : text("message"),
            connectShown: !document.getElementById("connect").hidden,
            title: text("title"),
            artists: text("artists"),
            album: text("album"),
            titleLeft: document.getElementById("title").getBoundingClientRect().left,
            seenStates: window.seenStates,
        };
    });
}

// The cover image as the visitor sees it: its address, and whether it is drawn, loaded, at its size.
function shownCover(page) {
    return page.evaluate(() => {
        const image = document.getElementById("cover");
        const box = image.getBoundingClientRect();
        return {
            src: image.getAttribute("src"),
            alt: image.getAttribute("alt"),
            drawn: !image.hidden && image.complete && image.naturalWidth > 0,
            width: box.width,
            height: box.height,
        };
    });
}

// The card shows the cover that the helper sent, loaded and drawn at its fixed size, or none.
async function showsCover(page, track) {
    await waitInPage(page, (artUrl) => {
        const image = document.getElementById("cover");
        if (artUrl === null) {
            return !image.hasAttribute("src") && image.hidden;
        }
        return image.getAttribute("src") === artUrl && !image.hidden && image.complete &&
            image.naturalWidth > 0;
    }, [track.artUrl ?? null], { describe: `waiting for the cover of "${track.name}"` });
    const cover = await shownCover(page);
    if (track.artUrl) {
        assert.deepEqual(cover, { src: track.artUrl, alt: "", drawn: true, width: 72, height: 72 });
    } else {
        assert.deepEqual(cover, { src: null, alt: "", drawn: false, width: 0, height: 0 });
    }
}

// The texts the card shows for a snapshot: a podcast episode without artists shows its show, which
// comes as the album, in their place.
function shownTexts(track) {
    if (track.kind === "episode" && track.artists === "") {
        return { title: track.name, artists: track.album, album: "" };
    }
    return { title: track.name, artists: track.artists, album: track.album };
}

async function showsTrack(page, track) {
    await waitInPage(page, (title) => document.getElementById("title").textContent === title &&
                         !document.getElementById("track").hidden,
                     [track.name], { describe: `waiting for "${track.name}"` });
    const card = await shownCard(page);
    assert.equal(card.state, track.isPlaying ? "playing" : "paused");
    assert.deepEqual({ title: card.title, artists: card.artists, album: card.album },
                     shownTexts(track));
    await showsCover(page, track);
    return card;
}

async function progressMovesBetweenPolls(page) {
    await waitForState(page, "playing");
    const width = () => page.evaluate(() => parseFloat(document.getElementById("bar-fill").style.width));
    const before = await width();
    // Shorter than the poll interval: only the animation between polls can move it this much.
    await new Promise((resolve) => setTimeout(resolve, 400));
    const later = await width();
    assert.ok(later > before, `bar width went from ${before}% to ${later}%`);
}

// What another origin's script gets for the helper's answer: CORS lets only the product read it.
async function otherOriginCannotRead(browser, engine) {
    // Granted, so that only the helper's own CORS answer can be what stops the read.
    await browser.setPermission(OTHER_ORIGIN, PERMISSION, "granted");
    const other = await openExample(browser, OTHER_ORIGIN);
    try {
        const outcome = await other.evaluate(async (helperAddress) => {
            try {
                const response = await fetch(`${helperAddress}/playback`);
                return `read ${response.status}: ${await response.text()}`;
            } catch (error) {
                return `failed: ${error.name}`;
            }
        }, HELPER);
        assert.equal(outcome, "failed: TypeError");
        // The example page tells a helper that refuses its origin from one that is not there.
        await waitForState(other, "origin-not-allowed");
        assert.match((await shownCard(other)).message, /answers only pages of https:\/\/hummingtide\.app/);
        await other.screenshot(join(artifacts, `${engine}-other-origin.png`));
    } finally {
        await other.close();
    }
}

// A hostile page asks for more streams than the helper has, every way a page can: frames and
// pop-ups (which send no Origin, only Sec-Fetch-Site), no-cors fetches and EventSource. None of
// them may take a stream: the product's page, opened after, still gets its stream.
async function otherOriginCannotHoldStreams(browser, engine) {
    await browser.setPermission(OTHER_ORIGIN, PERMISSION, "granted");
    await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
    const other = await openExample(browser, OTHER_ORIGIN);
    let product;
    try {
        const outcomes = await other.evaluate(async (helperAddress) => {
            const events = `${helperAddress}/playback/events`;
            for (let i = 0; i < 20; ++i) {
                const frame = document.createElement("iframe");
                frame.src = events;
                document.body.append(frame);
                new EventSource(events);
            }
            window.open(events);
            const fetches = [];
            for (let i = 0; i < 20; ++i) {
                fetches.push(fetch(events, { mode: "no-cors" }).then((r) => r.type, (e) => e.name));
                fetches.push(fetch(`${helperAddress}/playback`, { mode: "no-cors" })
                    .then((r) => r.type, (e) => e.name));
            }
            return Promise.all(fetches);
        }, HELPER);
        // The opaque answers are all a page gets; what they were is the helper's to say.
        assert.ok(outcomes.every((outcome) => ["opaque", "TypeError"].includes(outcome)),
                  outcomes.join(" "));
        const refused = await fetch(`${HELPER}/playback/events`, {
            headers: { "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors" },
        });
        assert.equal(refused.status, 403);
        assert.equal(await refused.text(), "{}");

        product = await openExample(browser, PRODUCT_ORIGIN, { initScripts: [pollingSwitchedOff] });
        await showsTrack(product, await helperPlayback());
        await product.screenshot(join(artifacts, `${engine}-public-beside-hostile-page.png`));
    } finally {
        await product?.close();
        await other.close();
    }
}

function chromiumSwitches({ publicPage }) {
    const port = pageServer.port;
    return [
        "--no-sandbox",
        "--disable-quic",
        // The test's own certificate; a real visitor's browser checks it as usual.
        "--ignore-certificate-errors",
        // Both websites come from the loopback page server; any other name, such as the one a
        // DNS-rebinding page would use, resolves to the loopback address itself.
        `--host-resolver-rules=MAP hummingtide.app 127.0.0.1:${port}, MAP other.example ` +
            `127.0.0.1:${port}, MAP rebound.example 127.0.0.1, EXCLUDE localhost`,
        ...(publicPage ? [`--ip-address-space-overrides=127.0.0.1:${port}=public`] : []),
    ];
}

// The page as the public site, in each engine. `afterConnect`: the state a click on Connect leads to
// when the permission is "prompt" and the browser's question stays unanswered.
const engines = [
    {
        name: "chromium",
        launch: (profile) => Chromium.launch({ profile, args: chromiumSwitches({ publicPage: true }) }),
        // Headless Chromium shows no question and fails the request at once; the permission stays
        // "prompt", so the page offers Connect again.
        afterConnect: "permission-prompt",
    },
    {
        name: "firefox",
        launch: (profile) => Firefox.launch({
            profile,
            pagePort: pageServer.port,
            publicAddress: `127.0.0.1:${pageServer.port}`,
        }),
        // Headless Firefox keeps its question open, as a visitor who has not answered yet.
        afterConnect: "permission-asking",
    },
];

before(async () => {
    await mkdir(artifacts, { recursive: true });
    work = await mkdtemp(join(tmpdir(), "hummingtide-browser-"));
    player = await startStandInPlayer(requireEnvironment("HUMMINGTIDE_FAKE_SPOTIFY"),
                                      ["--cover-base", COVER_BASE]);
    parts.push(player);

    const stray = await fetch(`${HELPER}/health`).then(() => true, () => false);
    assert.equal(stray, false, "something already answers on port 8375; stop it first");
    helper = new ChildProcess("helper", requireEnvironment("HUMMINGTIDE_HELPER"), [], {
        ...process.env,
        DBUS_SESSION_BUS_ADDRESS: player.busAddress,
        QT_QPA_PLATFORM: "offscreen",
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_RUNTIME_DIR: work,
    });
    parts.push(helper);
    await waitForAnswer(`${HELPER}/health`);

    const certificate = await makeCertificate(work, ["hummingtide.app", "other.example"]);
    pageServer = await startPageServer(examples, certificate, { covers, client: clientPackage });
    parts.push(pageServer);
});

after(async () => {
    for (const part of parts.reverse()) {
        await part.stop();
    }
    if (work) {
        await rm(work, { recursive: true, force: true });
    }
});

for (const engine of engines) {
    describe(`${engine.name}: the page on the public site`, () => {
        let browser;
        const shot = (page, name) => page.screenshot(join(artifacts, `${engine.name}-public-${name}.png`));

        before(async () => {
            const profile = await mkdtemp(join(work, `${engine.name}-`));
            browser = await engine.launch(profile);
        });
        after(async () => {
            await browser?.close();
        });

        test("prompt: asks for a click on Connect first, and never says the helper is not running",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "prompt");
                 const page = await openExample(browser, PRODUCT_ORIGIN);
                 await waitForState(page, "permission-prompt");
                 // Nothing is asked without a visitor's action: the card stays as it is.
                 await new Promise((resolve) => setTimeout(resolve, 1500));
                 const card = await shownCard(page);
                 assert.equal(card.state, "permission-prompt");
                 assert.equal(card.connectShown, true);
                 assert.match(card.message, /will ask whether to let this site access apps and services/);
                 assert.match(card.message, /choose Allow/);
                 await shot(page, "prompt");

                 await page.click("#connect");
                 await waitInPage(page, () => window.seenStates.includes("permission-asking"), [],
                                  { describe: "waiting for the page to ask after the click" });
                 await waitForState(page, engine.afterConnect);
                 await shot(page, "prompt-after-connect");

                 // Allow chosen: the permission's change event brings the track without a reload.
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 await showsTrack(page, await helperPlayback());
                 assert.ok(!(await shownCard(page)).seenStates.includes("not-running"));
                 await page.close();
             });

        test("denied: says the site is blocked and how to allow it, then recovers once allowed",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "denied");
                 const page = await openExample(browser, PRODUCT_ORIGIN);
                 await waitForState(page, "permission-denied");
                 // Longer than a request timeout and a retry: it must not fall back to "not running".
                 await new Promise((resolve) => setTimeout(resolve, 5000));
                 const card = await shownCard(page);
                 assert.equal(card.state, "permission-denied");
                 assert.match(card.message, /blocks this site from reaching apps on this device/);
                 assert.match(card.message, /open this site's settings/);
                 assert.equal(card.connectShown, false);
                 assert.ok(!card.seenStates.includes("not-running"), card.seenStates.join(" > "));
                 await shot(page, "denied");

                 // Allowed in the site's settings: the permission's change event brings it back.
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 await showsTrack(page, await helperPlayback());
                 await page.close();
             });

        test("granted: shows the track the player holds with its cover, follows it to the next " +
             "without one, moves the bar",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 const first = await trackWithCover(true);
                 assert.ok(first.artUrl.startsWith(COVER_BASE), first.artUrl);
                 const page = await openExample(browser, PRODUCT_ORIGIN);
                 const withCover = await showsTrack(page, first);
                 await shot(page, "granted");

                 await nextTrack();
                 const second = await helperPlayback();
                 assert.notEqual(second.id, first.id, "the stand-in player did not change its track");
                 assert.equal(second.artUrl, null, "the stand-in player's next track has a cover");
                 const withoutCover = await showsTrack(page, second);
                 // The cover's slot stays when there is no cover: the texts do not move.
                 assert.equal(withoutCover.titleLeft, withCover.titleLeft);
                 await progressMovesBetweenPolls(page);
                 await shot(page, "granted-next-track");
                 assert.ok(!(await shownCard(page)).seenStates.includes("not-running"));
                 await page.close();
             });

        test("stream: with the page's polling switched off, an announced change still shows",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 const page = await openExample(browser, PRODUCT_ORIGIN,
                                                { initScripts: [pollingSwitchedOff] });
                 await showsTrack(page, await helperPlayback());
                 const sent = Date.now();
                 await nextTrack();
                 const next = await helperPlayback();
                 await showsTrack(page, next);
                 const shown = await page.evaluate(() => window.shownTitles);
                 const arrival = shown.find((entry) => entry.title === next.name);
                 // A figure for the benchmarks' record, not a limit: the browser and the machine
                 // set most of it.
                 console.log(`${engine.name}: an announced track change showed on the page ` +
                             `${arrival.at - sent} ms after the player's Next`);
                 await page.close();
             });

        test("more than six visible pages share one stream and each gets every change", async () => {
            await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
            // Each in a window of its own: all of them visible, so that none gives its stream up
            // for being hidden.
            const pages = [];
            for (let i = 0; i < 8; ++i) {
                pages.push(await openExample(browser, PRODUCT_ORIGIN, { window: true }));
            }
            assert.deepEqual(
                await Promise.all(pages.map((page) => page.evaluate(() => document.visibilityState))),
                Array(pages.length).fill("visible"));
            try {
                const current = await helperPlayback();
                for (const page of pages) {
                    await showsTrack(page, current);
                }
                await nextTrack();
                const next = await helperPlayback();
                for (const page of pages) {
                    await showsTrack(page, next);
                }
                // The pages hold at most one of the browser's six connections to the helper
                // between them: one more request from a page still goes through at once, where it
                // would wait in the browser's queue for ever behind six streams.
                const outcome = await pages[pages.length - 1].evaluate(async (helperAddress) => {
                    try {
                        const response = await fetch(`${helperAddress}/health`,
                                                      { signal: AbortSignal.timeout(3000) });
                        return `answered ${response.status}`;
                    } catch (error) {
                        return `failed: ${error.name}`;
                    }
                }, HELPER);
                assert.equal(outcome, "answered 200");
            } finally {
                for (const page of pages) {
                    await page.close();
                }
            }
        });

        test("stream refused: the page still follows the player by polling", async () => {
            await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
            // Every stream the helper allows is taken: the page's own is answered 503.
            const held = await holdStreams(16);
            try {
                const page = await openExample(browser, PRODUCT_ORIGIN);
                await showsTrack(page, await helperPlayback());
                await nextTrack();
                await showsTrack(page, await helperPlayback());
                const card = await shownCard(page);
                assert.ok(!card.seenStates.includes("not-running"), card.seenStates.join(" > "));
                await page.close();
            } finally {
                held.release();
            }
        });

        test("stream refused: tried again later, less often each time, and kept once there is " +
             "room", async () => {
            await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
            const held = await holdStreams(16);
            let page;
            try {
                // The client module on a page of the site, with back-off times short enough for
                // a test: the card's own are 30 s and up.
                page = await openSitePage(browser);
                await startWatcher(page, { streamRetryFirstMs: 1000, streamRetryMostMs: 4000 });
                const current = await helperPlayback();
                await waitInPage(page, (id) => window.updates.some((u) => u.playback?.id === id),
                                 [current.id], { describe: "waiting for an answer by polling" });
                await waitInPage(page, () => window.streamAttempts.length >= 3, [],
                                 { describe: "waiting for the stream to be tried again, twice" });
                const { attempts, opened } = await page.evaluate(
                    () => ({ attempts: window.streamAttempts, opened: window.streamsOpened }));
                assert.equal(opened, 0, "a stream opened while all 16 were taken");
                // Never sooner than the back-off says (a little slack for engines that round
                // their clock).
                const gaps = attempts.slice(1).map((at, i) => at - attempts[i]);
                assert.ok(gaps[0] >= 1000 - 100 && gaps[1] >= 2000 - 100, `gaps ${gaps.join(", ")} ms`);

                held.release();
                await waitInPage(page, () => window.streamsOpened >= 1, [],
                                 { timeoutMs: 15000, describe: "waiting for the stream to open" });
                // Once the stream is open the page asks no more: the next track comes with it.
                const polls = await page.evaluate(() => window.polls);
                await nextTrack();
                const next = await helperPlayback();
                await waitInPage(page, (id) => window.updates.some((u) => u.playback?.id === id),
                                 [next.id], { describe: "waiting for the next track" });
                assert.equal(await page.evaluate(() => window.polls), polls);
                assert.ok((await page.evaluate(() => window.updates))
                    .every((u) => u.state === "answered" || u.state === "connecting"));

                // Stopped, it closes the stream and calls back no more.
                const closed = await page.evaluate(() => {
                    window.watcher.stop();
                    return window.lastStream.readyState === EventSource.CLOSED;
                });
                assert.equal(closed, true);
            } finally {
                held.release();
                await page?.close();
            }
        });

        test("a helper that stops answering is 'not responding' in every tab, and found again",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 // The streams taken, the leading tab polls: a stream carries nothing to miss
                 // while the player does not change, so only a request can find the helper silent.
                 const held = await holdStreams(16);
                 const pages = [];
                 try {
                     for (let i = 0; i < 3; ++i) {
                         pages.push(await openExample(browser, PRODUCT_ORIGIN, { window: true }));
                     }
                     const current = await helperPlayback();
                     for (const page of pages) {
                         await showsTrack(page, current);
                     }
                     // The helper's process stopped: the system still takes its connections, and
                     // nothing answers them.
                     helper.child.kill("SIGSTOP");
                     try {
                         for (const page of pages) {
                             await waitForState(page, "not-responding", 20000);
                         }
                         for (const page of pages) {
                             const { seenStates } = await shownCard(page);
                             assert.ok(!seenStates.includes("not-running"), seenStates.join(" > "));
                         }
                         await shot(pages[1], "not-responding-follower");
                     } finally {
                         helper.child.kill("SIGCONT");
                     }
                     for (const page of pages) {
                         await showsTrack(page, current);
                     }
                 } finally {
                     held.release();
                     for (const page of pages) {
                         await page.close();
                     }
                 }
             });

        test("a helper that hangs with the stream open is 'not responding', and found again",
             async () => {
                 await browser.setPermission(PRODUCT_ORIGIN, PERMISSION, "granted");
                 const page = await openSitePage(browser);
                 try {
                     // The card's own limits are 30 s of silence and 4 s for a request.
                     await startWatcher(page, { streamSilenceMs: 1500, requestTimeoutMs: 1000,
                                                shareAcrossTabs: false });
                     await waitInPage(page, () => window.streamsOpened >= 1 &&
                                          window.updates.some((u) => u.state === "answered"), [],
                                      { describe: "waiting for the stream's first answer" });
                     helper.child.kill("SIGSTOP");
                     try {
                         await waitInPage(page, () => window.updates.at(-1).state ===
                                              "helper-not-responding", [],
                                          { describe: "waiting for a silent stream to be found out" });
                     } finally {
                         helper.child.kill("SIGCONT");
                     }
                     await waitInPage(page, () => window.updates.at(-1).state === "answered", [],
                                      { timeoutMs: 15000, describe: "waiting for the helper again" });
                     // Each update says something new: none is the one before it again.
                     const updates = await page.evaluate(
                         () => window.updates.map((u) => JSON.stringify(u)));
                     assert.ok(updates.every((update, i) => i === 0 || update !== updates[i - 1]),
                               updates.join("\n"));
                 } finally {
                     await page.evaluate(() => window.watcher?.stop());
                     await page.close();
                 }
             });

        test("another origin cannot read the helper's answers", async () => {
            await otherOriginCannotRead(browser, engine.name);
        });

        test("another origin's frames, pop-ups and requests take none of the page's streams",
             async () => {
                 await otherOriginCannotHoldStreams(browser, engine.name);
             });
    });
}

// A page developer's first minutes: the page on a Vite dev server on localhost reaches the helper
// through the dev server's proxy, which presents itself as the product's page; straight to the
// helper, the page is told which origin the helper serves.
describe("chromium: a page in development on a localhost dev server (Vite)", () => {
    const devPort = 5173;
    const devPage = `http://localhost:${devPort}/`;
    let browser;
    let devServer;

    before(async () => {
        devServer = new ChildProcess(
            "vite", process.execPath,
            [new URL("node_modules/vite/bin/vite.js", import.meta.url).pathname,
             "--config", new URL("dev-server/vite.config.mjs", import.meta.url).pathname,
             "--port", String(devPort)],
            process.env);
        parts.push(devServer);
        await waitForAnswer(devPage, 30000);
        const profile = await mkdtemp(join(work, "chromium-dev-server-"));
        browser = await Chromium.launch({ profile, args: chromiumSwitches({ publicPage: false }) });
    });
    after(async () => {
        await browser?.close();
    });

    async function openDevPage(query = "") {
        const page = await browser.newPage();
        await page.addInitScript(() => {
            const RealEventSource = window.EventSource;
            window.streamsOpened = 0;
            window.EventSource = class extends RealEventSource {
                constructor(...args) {
                    super(...args);
                    this.addEventListener("open", () => { window.streamsOpened += 1; });
                }
            };
        });
        await page.goto(devPage + query);
        return page;
    }

    test("through the proxy it follows the player on the stream, with no permission question",
         async () => {
             const page = await openDevPage();
             try {
                 const current = await helperPlayback();
                 await waitInPage(page, (name) => document.getElementById("title").textContent === name,
                                  [current.name], { describe: `waiting for "${current.name}"` });
                 await nextTrack();
                 const next = await helperPlayback();
                 await waitInPage(page, (name) => document.getElementById("title").textContent === name,
                                  [next.name], { describe: `waiting for "${next.name}"` });
                 const seen = await page.evaluate(() => ({
                     states: window.updates.map((u) => u.state),
                     streams: window.streamsOpened,
                 }));
                 assert.equal(seen.streams, 1, "the stream did not open through the proxy");
                 assert.ok(!seen.states.some((state) => state.startsWith("permission")),
                           seen.states.join(" > "));
                 await page.screenshot(join(artifacts, "chromium-dev-server.png"));
             } finally {
                 await page.close();
             }
         });

    test("straight to the helper it is told the origin the helper serves", async () => {
        const page = await openDevPage("?direct");
        try {
            await waitInPage(page, () => document.getElementById("state").textContent ===
                                 "origin-not-allowed", [],
                             { describe: "waiting for the page to learn that its origin is refused" });
            const last = await page.evaluate(() => window.updates.at(-1));
            assert.equal(last.requiredOrigin, PRODUCT_ORIGIN);
            const states = await page.evaluate(() => window.updates.map((u) => u.state));
            assert.ok(!states.includes("helper-not-running") && !states.includes("permission-prompt"),
                      states.join(" > "));
        } finally {
            await page.close();
        }
    });
});

describe("chromium: the page served from this computer, where no permission applies", () => {
    let browser;
    let page;
    const shot = (name) => page.screenshot(join(artifacts, `chromium-loopback-${name}.png`));

    before(async () => {
        const profile = await mkdtemp(join(work, "chromium-loopback-"));
        browser = await Chromium.launch({ profile, args: chromiumSwitches({ publicPage: false }) });
    });
    after(async () => {
        await browser?.close();
    });

    test("after one click on Connect it shows the track and follows it to the next", async () => {
        const first = await trackWithCover(true);
        page = await openExample(browser, PRODUCT_ORIGIN);
        // The permission reads "prompt" here as well; the page cannot know that it does not apply.
        await waitForState(page, "permission-prompt");
        await page.click("#connect");
        await showsTrack(page, first);
        await shot("first-track");

        await nextTrack();
        const second = await helperPlayback();
        assert.notEqual(second.id, first.id, "the stand-in player did not change its track");
        await showsTrack(page, second);
        await progressMovesBetweenPolls(page);
        await shot("next-track");
    });

    test("a request naming another host, as after DNS rebinding, is refused with 403", async () => {
        const other = await browser.newPage();
        try {
            assert.equal(await other.goto("http://rebound.example:8375/playback"), 403);
            assert.equal(await other.evaluate(() => document.body.textContent), "{}");
        } finally {
            await other.close();
        }
    });

    test("another origin cannot read the helper's answers", async () => {
        await otherOriginCannotRead(browser, "chromium-loopback");
    });

    test("the page says so when Spotify is gone, and when the helper is gone", async () => {
        await player.stop();
        await waitForState(page, "spotify-not-running");
        assert.match((await shownCard(page)).message, /Open Spotify/);
        await shot("spotify-not-running");

        await helper.stop();
        await waitForState(page, "not-running");
        assert.match((await shownCard(page)).message, /not running/);
        await shot("helper-not-running");
    });
});

// Runs in the page before its own script: the helper's answers come from window.cannedAnswer,
// set by the test, and the page polls for them (no stream). What the real helper answers for each
// of these is tested against the stand-in player on its bus (tests/server); here it is the page's
// drawing of each answer that is looked at.
function cannedHelper() {
    window.cannedAnswer = { playback: null, reason: "nothingLoaded" };
    // Set: the helper takes each request and never answers.
    window.cannedSilence = false;
    window.EventSource = undefined;
    window.fetch = async (input, init) => {
        if (window.cannedSilence) {
            return new Promise((resolve, reject) => {
                init?.signal?.addEventListener("abort", () => reject(init.signal.reason));
            });
        }
        const path = new URL(String(input)).pathname;
        const body = path === "/health" ? { status: "ok", version: 1, platform: "linux" }
                                        : window.cannedAnswer;
        return new Response(JSON.stringify(body), { headers: { "Content-Type": "application/json" } });
    };
}

describe("chromium: what the page shows for each kind of item and each reason", () => {
    let browser;
    let page;
    const shot = (name) => page.screenshot(join(artifacts, `chromium-answer-${name}.png`));
    const ACCENT = "rgb(184, 255, 90)";

    function item(fields) {
        return { id: "spotify:track:1", name: "Song", artists: "Artist", album: "Album",
                 durationMs: 200000, explicit: null, progressMs: 30000, receivedAt: Date.now(),
                 isPlaying: true, artUrl: null, kind: "track", ...fields };
    }

    async function answer(body, state) {
        await page.evaluate((canned) => { window.cannedAnswer = canned; }, body);
        // The next poll, a second at most, draws it.
        await waitInPage(page, (wanted) => document.getElementById("now-playing").dataset.state === wanted,
                         [state], { describe: `waiting for ${state}` });
        await new Promise((resolve) => setTimeout(resolve, 1200));
        return page.evaluate(() => {
            const shown = (id) => !document.getElementById(id).hidden;
            const status = document.getElementById("status");
            return {
                status: status.textContent,
                statusColour: getComputedStyle(status).color,
                message: shown("message") ? document.getElementById("message").textContent : "",
                title: document.getElementById("title").textContent,
                artists: shown("artists") ? document.getElementById("artists").textContent : null,
                album: shown("album") ? document.getElementById("album").textContent : null,
                cover: document.getElementById("cover").getAttribute("src"),
                bar: shown("bar"),
                elapsed: document.getElementById("elapsed").textContent,
                duration: document.getElementById("duration").textContent,
            };
        });
    }

    before(async () => {
        const profile = await mkdtemp(join(work, "chromium-answers-"));
        browser = await Chromium.launch({ profile, args: chromiumSwitches({ publicPage: false }) });
        page = await openExample(browser, PRODUCT_ORIGIN, { initScripts: [cannedHelper] });
        await waitForState(page, "permission-prompt");
        await page.click("#connect");
        await waitForState(page, "nothing-playing");
    });
    after(async () => {
        await browser?.close();
    });

    test("ads, episodes and local files show as what they are", async () => {
        let card = await answer({ playback: item({ id: "spotify:ad:1", name: "Brand",
                                                   artists: "Brand", album: "", kind: "ad",
                                                   artUrl: "https://i.scdn.co/image/ad",
                                                   durationMs: 30000, progressMs: 5000 }) },
                                "playing");
        assert.deepEqual([card.title, card.artists, card.album, card.cover],
                         ["Advertisement", "Brand", null, null]);
        await shot("ad");

        card = await answer({ playback: item({ id: "spotify:ad:2", name: "", artists: "",
                                               album: "", kind: "ad" }) }, "playing");
        assert.deepEqual([card.title, card.artists, card.album], ["Advertisement", null, null]);
        await shot("ad-without-title");

        card = await answer({ playback: item({ id: "spotify:episode:1", name: "Ep. 12: Birds",
                                               artists: "", album: "The Show",
                                               kind: "episode" }) }, "playing");
        assert.deepEqual([card.title, card.artists, card.album],
                         ["Ep. 12: Birds", "The Show", null]);
        await shot("episode");

        card = await answer({ playback: item({ id: "spotify:local:Me:Demo:Song:200", name: "Song",
                                               artists: "Me", album: "Demo", kind: "local",
                                               artUrl: "https://i.scdn.co/image/x" }) },
                            "playing");
        assert.deepEqual([card.title, card.artists, card.album, card.cover],
                         ["Song", "Me", "Demo", null]);
        assert.equal(card.statusColour, ACCENT);
        await shot("local-file");

        // No duration: no bar to fill, the elapsed time alone.
        card = await answer({ playback: item({ id: "spotify:track:2", durationMs: 0 }) },
                            "playing");
        assert.equal(card.bar, false);
        assert.equal(card.duration, "");
        assert.match(card.elapsed, /^\d+:\d\d$/);
        await shot("no-duration");
    });

    test("every reason says what to do, and none wears the colour of music", async () => {
        const reasons = [
            ["notRunning", "spotify-not-running", /Open Spotify/],
            ["nothingLoaded", "nothing-playing", /Nothing is playing in Spotify/],
            ["notAllowed", "spotify-not-allowed",
             /System Settings › Privacy & Security › Automation/],
            ["notAnswering", "spotify-not-responding", /quit Spotify and open it again/],
            ["unreadable", "spotify-unreadable", /cannot read/],
        ];
        for (const [reason, state, message] of reasons) {
            const card = await answer({ playback: null, reason }, state);
            assert.match(card.message, message, reason);
            assert.notEqual(card.statusColour, ACCENT, reason);
            await shot(state);
        }

        // A helper that takes the request and never answers is not responding, not gone.
        await page.evaluate(() => { window.cannedSilence = true; });
        await waitForState(page, "not-responding");
        assert.match((await shownCard(page)).message, /does not answer/);
        await shot("helper-not-responding");
        // Answering again, it is found again: the last answer shows.
        await page.evaluate(() => { window.cannedSilence = false; });
        await waitForState(page, "spotify-unreadable");
    });

    test("narrow screens keep the card inside its margins", async () => {
        await answer({ playback: item({ id: "spotify:track:3", name: "A title long enough to wrap" +
                                                                   " on a phone's narrow screen" }) },
                     "playing");
        for (const width of [320, 375, 414]) {
            await page.send("Emulation.setDeviceMetricsOverride",
                            { width, height: 700, deviceScaleFactor: 1, mobile: true });
            const box = await page.evaluate(() => {
                const rect = document.getElementById("now-playing").getBoundingClientRect();
                return { left: rect.left, right: rect.right, viewport: window.innerWidth };
            });
            assert.equal(box.viewport, width);
            assert.ok(box.left >= 23.5 && box.viewport - box.right >= 23.5,
                      `at ${width} px the card spans ${box.left} to ${box.right}`);
            await shot(`width-${width}`);
        }
        await page.send("Emulation.clearDeviceMetricsOverride");
    });
});

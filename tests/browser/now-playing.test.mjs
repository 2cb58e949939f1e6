// The example page in Debian's Chromium against the real helper and the stand-in player on a
// private D-Bus session bus, served as the product website https://hummingtide.app.
//
// Needs, from the environment (tests/browser/run.sh sets them):
//   HUMMINGTIDE_HELPER       the hummingtide-helper executable
//   HUMMINGTIDE_FAKE_SPOTIFY the stand-in player executable
//   HUMMINGTIDE_ARTIFACTS    where screenshots are written
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

import {
    ChildProcess,
    dbusSend,
    makeCertificate,
    startPageServer,
    startPrivateBus,
    waitForAnswer,
} from "./processes.mjs";

const HELPER = "http://127.0.0.1:8375";
const PRODUCT_ORIGIN = "https://hummingtide.app";
const OTHER_ORIGIN = "https://other.example";
const examples = new URL("../../examples/", import.meta.url).pathname;
const artifacts = process.env.HUMMINGTIDE_ARTIFACTS ?? join(tmpdir(), "hummingtide-artifacts");

const parts = [];
let work;
let bus;
let player;
let helper;
let browser;
let page;

function requireEnvironment(name) {
    const value = process.env[name];
    assert.ok(value, `${name} must name the executable to test`);
    return value;
}

async function startPlayer() {
    player = new ChildProcess("stand-in player", requireEnvironment("HUMMINGTIDE_FAKE_SPOTIFY"),
                              [], { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address });
    parts.push(player);
    await player.waitForOutput(/^ready$/m);
}

async function screenshot(name) {
    await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

// The state the page reports, and the texts it shows, once `state` is reached.
async function waitForState(state, timeoutMs = 10000) {
    await page.locator(`#now-playing[data-state="${state}"]`).waitFor({ timeout: timeoutMs });
}

async function shownTrack() {
    return {
        title: await page.locator("#title").textContent(),
        artists: await page.locator("#artists").textContent(),
        album: await page.locator("#album").textContent(),
    };
}

async function helperPlayback() {
    const response = await fetch(`${HELPER}/playback`);
    return (await response.json()).playback;
}

before(async () => {
    await mkdir(artifacts, { recursive: true });
    work = await mkdtemp(join(tmpdir(), "hummingtide-browser-"));
    bus = await startPrivateBus(work);
    parts.push(bus);
    await startPlayer();

    const stray = await fetch(`${HELPER}/health`).then(() => true, () => false);
    assert.equal(stray, false, "something already answers on port 8375; stop it first");
    helper = new ChildProcess("helper", requireEnvironment("HUMMINGTIDE_HELPER"), [], {
        ...process.env,
        DBUS_SESSION_BUS_ADDRESS: bus.address,
        QT_QPA_PLATFORM: "offscreen",
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_RUNTIME_DIR: work,
    });
    parts.push(helper);
    await waitForAnswer(`${HELPER}/health`);

    const certificate = await makeCertificate(work, ["hummingtide.app", "other.example"]);
    const pageServer = await startPageServer(examples, certificate);
    parts.push(pageServer);

    browser = await chromium.launchPersistentContext(join(work, "profile"), {
        executablePath: "/usr/bin/chromium",
        headless: true,
        viewport: { width: 640, height: 400 },
        args: [
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            // The test's own certificate; a real visitor's browser checks it as usual.
            "--ignore-certificate-errors",
            // Both websites come from the loopback page server; any other name, such as the one
            // a DNS-rebinding page would use, resolves to the loopback address itself.
            `--host-resolver-rules=MAP hummingtide.app 127.0.0.1:${pageServer.port},` +
                ` MAP other.example 127.0.0.1:${pageServer.port},` +
                " MAP rebound.example 127.0.0.1, EXCLUDE localhost",
        ],
    });
    page = browser.pages()[0] ?? (await browser.newPage());
});

after(async () => {
    await browser?.close();
    for (const part of parts.reverse()) {
        await part.stop();
    }
    if (work) {
        await rm(work, { recursive: true, force: true });
    }
});

test("the product page shows the track the player holds, and follows it to the next", async () => {
    const first = await helperPlayback();
    assert.ok(first, "the helper reads no track from the stand-in player");

    await page.goto(`${PRODUCT_ORIGIN}/`);
    await waitForState(first.isPlaying ? "playing" : "paused");
    await page.locator("#title", { hasText: first.name }).waitFor();
    assert.deepEqual(await shownTrack(), {
        title: first.name,
        artists: first.artists,
        album: first.album,
    });
    await screenshot("now-playing-first-track");

    await dbusSend(bus.address, "--dest=org.mpris.MediaPlayer2.spotify", "/org/mpris/MediaPlayer2",
                   "org.mpris.MediaPlayer2.Player.Next");
    const second = await helperPlayback();
    assert.notEqual(second.id, first.id, "the stand-in player did not change its track");
    await page.locator("#title", { hasText: second.name }).waitFor();
    assert.equal((await shownTrack()).title, second.name);
    await screenshot("now-playing-next-track");
});

test("the progress bar moves between polls while the track plays", async () => {
    await waitForState("playing");
    const width = () => page.locator("#bar-fill").evaluate((bar) => parseFloat(bar.style.width));
    const before = await width();
    // Shorter than the poll interval: only the animation between polls can move it this much.
    await page.waitForTimeout(400);
    const later = await width();
    assert.ok(later > before, `bar width went from ${before}% to ${later}%`);
});

test("a page of another origin cannot read the helper's answers", async () => {
    const other = await browser.newPage();
    try {
        await other.goto(`${OTHER_ORIGIN}/`);
        const outcome = await other.evaluate(async (helperAddress) => {
            try {
                const response = await fetch(`${helperAddress}/playback`);
                return `read ${response.status}: ${await response.text()}`;
            } catch (error) {
                return `failed: ${error.name}`;
            }
        }, HELPER);
        assert.equal(outcome, "failed: TypeError");
        // The example page itself can only conclude that there is no helper for it.
        await other.locator('#now-playing[data-state="not-running"]').waitFor();
        await other.screenshot({ path: join(artifacts, "other-origin.png") });
    } finally {
        await other.close();
    }
});

test("a request naming another host, as after DNS rebinding, is refused with 403", async () => {
    const other = await browser.newPage();
    try {
        const response = await other.goto("http://rebound.example:8375/playback");
        assert.equal(response.status(), 403);
        assert.equal(await response.text(), "{}");
    } finally {
        await other.close();
    }
});

test("the page says so when nothing plays, and when the helper is gone", async () => {
    await player.stop();
    await waitForState("nothing-playing");
    assert.match(await page.locator("#message").textContent(), /Nothing is playing in Spotify/);
    await screenshot("nothing-playing");

    await helper.stop();
    await waitForState("not-running");
    assert.match(await page.locator("#message").textContent(), /not running/);
    await screenshot("helper-not-running");
});

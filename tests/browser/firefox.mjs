// Drives Debian's Firefox ESR over WebDriver BiDi, its own remote protocol: Firefox listens on a
// WebSocket (--remote-debugging-port) and takes commands as JSON, with no driver program between.
// Only the handful of commands the browser test needs; each maps onto one BiDi command.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import WebSocket from "ws";

import { describeFunctionCall } from "./page-script.mjs";

export const FIREFOX = "/usr/bin/firefox-esr";

class BidiConnection {
    static async open(url) {
        const socket = new WebSocket(url, { perMessageDeflate: false });
        await once(socket, "open");
        return new BidiConnection(socket);
    }

    constructor(socket) {
        this.socket = socket;
        this.nextId = 1;
        this.pending = new Map();
        socket.on("message", (data) => this.dispatch(JSON.parse(data.toString())));
        socket.on("close", () => {
            for (const { reject, method } of this.pending.values()) {
                reject(new Error(`${method}: Firefox closed the connection`));
            }
            this.pending.clear();
        });
    }

    dispatch(message) {
        if (message.id === undefined) {
            return;  // an event; the test subscribes to none
        }
        const waiting = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.type === "error") {
            waiting?.reject(new Error(`${waiting.method}: ${message.error}: ${message.message}`));
        } else {
            waiting?.resolve(message.result);
        }
    }

    send(method, params = {}) {
        const id = this.nextId++;
        this.socket.send(JSON.stringify({ id, method, params }));
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
        });
    }

    close() {
        this.socket.close();
    }
}

class FirefoxPage {
    constructor(connection, context) {
        this.connection = connection;
        this.context = context;
    }

    // BiDi reports no HTTP status for a navigation; the test reads statuses with fetch instead.
    async goto(url) {
        await this.connection.send("browsingContext.navigate",
                                   { context: this.context, url, wait: "complete" });
    }

    // Runs `fn` in every document this page loads from now on, before the document's own scripts.
    async addInitScript(fn) {
        await this.connection.send("script.addPreloadScript",
                                   { functionDeclaration: String(fn), contexts: [this.context] });
    }

    async evaluate(fn, ...args) {
        const outcome = await this.connection.send("script.evaluate", {
            expression: describeFunctionCall(fn, args),
            target: { context: this.context },
            awaitPromise: true,
            resultOwnership: "none",
        });
        if (outcome.type === "exception") {
            throw new Error(`in the page: ${outcome.exceptionDetails.text}`);
        }
        return JSON.parse(outcome.result.value);
    }

    // A real pointer click in the middle of the element, so that the page sees a user action.
    async click(selector) {
        const box = await this.evaluate((wanted) => {
            const rect = document.querySelector(wanted).getBoundingClientRect();
            return { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + rect.height / 2) };
        }, selector);
        await this.connection.send("input.performActions", {
            context: this.context,
            actions: [{
                type: "pointer",
                id: "mouse",
                actions: [
                    { type: "pointerMove", ...box },
                    { type: "pointerDown", button: 0 },
                    { type: "pointerUp", button: 0 },
                ],
            }],
        });
    }

    async screenshot(path) {
        const { data } = await this.connection.send("browsingContext.captureScreenshot",
                                                    { context: this.context });
        await writeFile(path, Buffer.from(data, "base64"));
    }

    async close() {
        await this.connection.send("browsingContext.close", { context: this.context });
    }
}

// Firefox's own knobs for what Chromium does with command-line switches: every host name resolves
// to the loopback address, port 443 is served by the test's page server, and that server counts as
// a public address for local network access.
function preferences({ pagePort, publicAddress }) {
    const prefs = {
        "network.dns.forceResolve": "127.0.0.1",
        "network.socket.forcePort": `443=${pagePort}`,
        "network.proxy.type": 0,
        "browser.shell.checkDefaultBrowser": false,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionEnabled": false,
        "toolkit.telemetry.reportingpolicy.firstRun": false,
        "app.update.disabledForTesting": true,
    };
    if (publicAddress) {
        prefs["network.lna.address_space.public.override"] = publicAddress;
    }
    return Object.entries(prefs)
        .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
        .join("");
}

export class Firefox {
    static engine = "firefox";

    // `pagePort`: where https://<any name>/ is served; `publicAddress`: "127.0.0.1:<port>" to treat
    // as a public address, or nothing to keep the loopback address what it is.
    static async launch({ profile, pagePort, publicAddress, viewport = { width: 640, height: 400 } }) {
        await writeFile(join(profile, "user.js"), preferences({ pagePort, publicAddress }));
        const child = spawn(FIREFOX, [
            "--headless", "--no-remote", "--profile", profile, "--remote-debugging-port=0",
            `--width=${viewport.width}`, `--height=${viewport.height}`,
        ], { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: "1" } });
        let log = "";
        for (const stream of [child.stdout, child.stderr]) {
            stream.setEncoding("utf8");
            stream.on("data", (text) => {
                log += text;
            });
        }
        const exited = once(child, "exit");
        const deadline = Date.now() + 30000;
        let match;
        while (!(match = log.match(/WebDriver BiDi listening on (ws:\/\/\S+)/))) {
            if (child.exitCode !== null || Date.now() > deadline) {
                child.kill("SIGKILL");
                throw new Error(`Firefox did not open its remote port; its output:\n${log}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        const connection = await BidiConnection.open(`${match[1]}/session`);
        await connection.send("session.new", {
            capabilities: { alwaysMatch: { acceptInsecureCerts: true } },
        });
        const browser = new Firefox(child, exited, connection, viewport);
        browser.log = () => log;
        return browser;
    }

    constructor(child, exited, connection, viewport) {
        this.child = child;
        this.exited = exited;
        this.connection = connection;
        this.viewport = viewport;
    }

    // `window`: in a window of its own, so that it stays visible beside the others (a tab in the
    // background is hidden).
    async newPage({ window = false } = {}) {
        const { context } = await this.connection.send("browsingContext.create",
                                                       { type: window ? "window" : "tab" });
        await this.connection.send("browsingContext.setViewport",
                                   { context, viewport: this.viewport });
        return new FirefoxPage(this.connection, context);
    }

    async setPermission(origin, name, state) {
        await this.connection.send("permissions.setPermission",
                                   { descriptor: { name }, state, origin });
    }

    async close() {
        if (this.child.exitCode !== null || this.child.signalCode !== null) {
            return;
        }
        await this.connection.send("browser.close").catch(() => {});
        this.connection.close();
        const timer = setTimeout(() => this.child.kill("SIGKILL"), 10000);
        await this.exited;
        clearTimeout(timer);
    }
}

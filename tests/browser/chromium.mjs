// Drives Debian's Chromium over the Chrome DevTools Protocol on a pipe (--remote-debugging-pipe):
// messages are JSON texts ended by a NUL byte, written to the browser's descriptor 3 and read from
// its descriptor 4. No WebSocket and no npm package is needed, so it runs on Debian's Node 18.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { writeFile } from "node:fs/promises";

import { describeFunctionCall } from "./page-script.mjs";

export const CHROMIUM = "/usr/bin/chromium";

class PipeConnection {
    constructor(input, output) {
        this.input = input;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = new Set();
        this.closed = false;
        let buffered = "";
        output.setEncoding("utf8");
        output.on("data", (text) => {
            buffered += text;
            let end;
            while ((end = buffered.indexOf("\0")) >= 0) {
                this.dispatch(JSON.parse(buffered.slice(0, end)));
                buffered = buffered.slice(end + 1);
            }
        });
        output.on("close", () => {
            this.closed = true;
            for (const { reject } of this.pending.values()) {
                reject(new Error("Chromium closed its DevTools pipe"));
            }
            this.pending.clear();
        });
    }

    dispatch(message) {
        if (message.id !== undefined) {
            const waiting = this.pending.get(message.id);
            this.pending.delete(message.id);
            if (message.error) {
                waiting?.reject(new Error(`${waiting.method}: ${message.error.message}`));
            } else {
                waiting?.resolve(message.result);
            }
            return;
        }
        for (const listener of this.listeners) {
            listener(message);
        }
    }

    send(method, params = {}, sessionId = undefined) {
        if (this.closed) {
            return Promise.reject(new Error(`${method}: Chromium is gone`));
        }
        const id = this.nextId++;
        this.input.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
        });
    }

    // Resolves with the params of the first event `method` of `sessionId` that `accept` takes.
    waitForEvent(method, sessionId, accept = () => true, timeoutMs = 15000) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.listeners.delete(listener);
                reject(new Error(`no ${method} within ${timeoutMs} ms`));
            }, timeoutMs);
            const listener = (message) => {
                if (message.method === method && message.sessionId === sessionId &&
                    accept(message.params)) {
                    clearTimeout(timer);
                    this.listeners.delete(listener);
                    resolve(message.params);
                }
            };
            this.listeners.add(listener);
        });
    }
}

class ChromiumPage {
    constructor(connection, targetId, sessionId) {
        this.connection = connection;
        this.targetId = targetId;
        this.sessionId = sessionId;
    }

    send(method, params) {
        return this.connection.send(method, params, this.sessionId);
    }

    // Loads `url` and resolves with the HTTP status of the document once its load event fired.
    async goto(url) {
        const documents = new Map();
        const recordDocument = (message) => {
            if (message.method === "Network.responseReceived" &&
                message.sessionId === this.sessionId && message.params.type === "Document") {
                documents.set(message.params.loaderId, message.params.response.status);
            }
        };
        this.connection.listeners.add(recordDocument);
        try {
            const loaded = this.connection.waitForEvent("Page.loadEventFired", this.sessionId);
            const navigation = await this.send("Page.navigate", { url });
            if (navigation.errorText) {
                throw new Error(`navigating to ${url}: ${navigation.errorText}`);
            }
            await loaded;
            return documents.get(navigation.loaderId);
        } finally {
            this.connection.listeners.delete(recordDocument);
        }
    }

    // Runs `fn` in every document this page loads from now on, before the document's own scripts.
    async addInitScript(fn) {
        await this.send("Page.addScriptToEvaluateOnNewDocument", { source: `(${fn})();` });
    }

    async evaluate(fn, ...args) {
        const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
            expression: describeFunctionCall(fn, args),
            awaitPromise: true,
            returnByValue: true,
        });
        if (exceptionDetails) {
            throw new Error(`in the page: ${exceptionDetails.exception?.description ??
                exceptionDetails.text}`);
        }
        return JSON.parse(result.value);
    }

    // A real mouse click in the middle of the element, so that the page sees a user action.
    async click(selector) {
        const box = await this.evaluate((wanted) => {
            const rect = document.querySelector(wanted).getBoundingClientRect();
            return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
        }, selector);
        for (const type of ["mousePressed", "mouseReleased"]) {
            await this.send("Input.dispatchMouseEvent",
                            { type, ...box, button: "left", clickCount: 1 });
        }
    }

    async screenshot(path) {
        const { data } = await this.send("Page.captureScreenshot", { format: "png" });
        await writeFile(path, Buffer.from(data, "base64"));
    }

    async close() {
        await this.connection.send("Target.closeTarget", { targetId: this.targetId });
    }
}

export class Chromium {
    static engine = "chromium";

    // `args`: Chromium switches beyond the ones every run needs; `profile`: a throwaway folder.
    static async launch({ profile, args = [], viewport = { width: 640, height: 400 } }) {
        const child = spawn(CHROMIUM, [
            "--headless",
            "--remote-debugging-pipe",
            `--user-data-dir=${profile}`,
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            ...args,
            "about:blank",
        ], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
        const browser = new Chromium(child, viewport);
        child.stderr.setEncoding("utf8");
        child.stderr.on("data", (text) => {
            browser.log += text;
        });
        await browser.connection.send("Browser.getVersion");
        return browser;
    }

    constructor(child, viewport) {
        this.child = child;
        this.viewport = viewport;
        this.log = "";
        this.exited = once(child, "exit");
        this.connection = new PipeConnection(child.stdio[3], child.stdio[4]);
    }

    // `window`: in a window of its own, so that it stays visible beside the others (a tab in the
    // background is hidden).
    async newPage({ window = false } = {}) {
        const { targetId } = await this.connection.send("Target.createTarget",
                                                        { url: "about:blank", newWindow: window });
        const { sessionId } = await this.connection.send("Target.attachToTarget",
                                                         { targetId, flatten: true });
        const page = new ChromiumPage(this.connection, targetId, sessionId);
        await page.send("Page.enable");
        await page.send("Network.enable");
        await page.send("Emulation.setDeviceMetricsOverride",
                        { ...this.viewport, deviceScaleFactor: 1, mobile: false });
        return page;
    }

    // Sets what `origin` gets for the permission `name`: "granted", "denied" or "prompt".
    async setPermission(origin, name, state) {
        await this.connection.send("Browser.setPermission",
                                   { origin, permission: { name }, setting: state });
    }

    async close() {
        if (this.child.exitCode !== null || this.child.signalCode !== null) {
            return;
        }
        await this.connection.send("Browser.close").catch(() => {});
        const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
        await this.exited;
        clearTimeout(timer);
    }
}

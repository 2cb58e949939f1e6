// The running helper against docs/api/openapi.yaml: the helper reads the stand-in player on a
// private bus, which is put through every state a page can meet. Requests go through Prism's
// validation proxy (--errors), which fails any answer the document does not allow; what Prism
// cannot carry (the preflight's 204 with a body, which Node's HTTP parser refuses; a foreign Host,
// which it replaces; routes the document has no operation for; the open-ended event stream) is
// asked over a raw socket and checked with Ajv against the same document, headers included.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { mkdtempSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parse } from "yaml";
import { ChildProcess, sleep } from "../browser/processes.mjs";
import Ajv2020 from "ajv/dist/2020.js";
import addFormats from "ajv-formats";

const HELPER_PORT = 8375;
const PRISM_PORT = 4010;
const documentPath = new URL("../../docs/api/openapi.yaml", import.meta.url).pathname;
const openapi = parse(readFileSync(documentPath, "utf8"));

// The document's schemas, as one JSON Schema 2020-12 resource Ajv can refer into.
const ajv = new Ajv2020({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema({ $id: "openapi", components: openapi.components });
const schema = (name) => ajv.getSchema(`openapi#/components/schemas/${name}`);
const headerSchema = (name) => ajv.getSchema(`openapi#/components/headers/${name}/schema`);

function conforms(validate, value, what) {
    assert.ok(validate(value), `${what}: ${ajv.errorsText(validate.errors)}\n${JSON.stringify(value)}`);
}

// One request over its own connection, read until the helper closes it: the status, the headers
// (names in lower case) and the body, as they came.
function exchange(port, head) {
    return new Promise((resolve, reject) => {
        const socket = connect(port, "127.0.0.1");
        let received = Buffer.alloc(0);
        socket.on("data", (chunk) => { received = Buffer.concat([received, chunk]); });
        socket.on("error", reject);
        socket.on("end", () => resolve(parseAnswer(received.toString("utf8"))));
        socket.setTimeout(10000, () => { socket.destroy(); reject(new Error("no answer in 10 s")); });
        socket.write(head);
    });
}

function parseAnswer(text) {
    const end = text.indexOf("\r\n\r\n");
    const lines = text.slice(0, end).split("\r\n");
    const status = Number(lines[0].split(" ")[1]);
    const headers = {};
    for (const line of lines.slice(1)) {
        const colon = line.indexOf(":");
        headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
    }
    return { status, headers, body: text.slice(end + 4) };
}

// The headers a response of the document names, checked against their schemas; none missing.
function checkHeaders(response, documented, what) {
    for (const [name, header] of Object.entries(documented ?? {})) {
        const value = response.headers[name.toLowerCase()];
        assert.notEqual(value, undefined, `${what}: no ${name} header`);
        const headerName = header.$ref.split("/").pop();
        const typed = headerSchema(headerName).schema?.type === "integer" ? Number(value) : value;
        conforms(headerSchema(headerName), typed, `${what}: ${name}`);
    }
}

function documentedResponse(path, method, status) {
    let response = openapi.paths[path][method].responses[String(status)];
    assert.ok(response, `the document lists no ${status} for ${method.toUpperCase()} ${path}`);
    if (response.$ref) response = openapi.components.responses[response.$ref.split("/").pop()];
    return response;
}

// A direct answer checked against the document: status, headers and body schema.
function checkDirect(response, path, method, status, what) {
    assert.equal(response.status, status, `${what}: status`);
    const documented = documentedResponse(path, method, status);
    checkHeaders(response, documented.headers, what);
    const content = documented.content?.["application/json"];
    if (content) {
        assert.equal(response.headers["content-type"], "application/json", `${what}: type`);
        assert.equal(Number(response.headers["content-length"]), Buffer.byteLength(response.body));
        const ref = content.schema.$ref.split("/").pop();
        conforms(schema(ref), JSON.parse(response.body), `${what}: body`);
    }
}

let player;
let helper;
let prism;
let work;

async function show(state) {
    const shown = (player.stdout.match(new RegExp(`^state ${state}$`, "gm")) ?? []).length;
    player.child.stdin.write(`${state}\n`);
    const deadline = Date.now() + 10000;
    while ((player.stdout.match(new RegExp(`^state ${state}$`, "gm")) ?? []).length <= shown) {
        assert.ok(Date.now() < deadline, `the stand-in did not show ${state}`);
        await sleep(10);
    }
}

// Through Prism: a violation of the document is an error answer of Prism's own.
async function throughPrism(path, init = {}) {
    const response = await fetch(`http://127.0.0.1:${PRISM_PORT}${path}`, init);
    const body = await response.text();
    assert.equal(response.headers.get("sl-violations"), null, `${path}: ${response.headers.get("sl-violations")}`);
    assert.notEqual(response.headers.get("content-type"), "application/problem+json",
                    `Prism found a violation at ${path}: ${body}`);
    return { status: response.status, body };
}

before(async () => {
    work = mkdtempSync(join(tmpdir(), "hummingtide-contract-"));
    player = new ChildProcess("stand-in player", process.env.HUMMINGTIDE_FAKE_SPOTIFY,
                              ["--private-bus", "--states"], process.env, { stdin: "pipe" });
    const [, busAddress] = await player.waitForOutput(/^(unix:\S+)$/m);
    await player.waitForOutput(/^ready$/m);
    helper = new ChildProcess("helper", process.env.HUMMINGTIDE_HELPER, [], {
        ...process.env,
        DBUS_SESSION_BUS_ADDRESS: busAddress,
        QT_QPA_PLATFORM: "offscreen",
        HOME: work,
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_RUNTIME_DIR: work,
    });
    prism = new ChildProcess("Prism", new URL("node_modules/.bin/prism", import.meta.url).pathname,
                      ["proxy", documentPath, `http://127.0.0.1:${HELPER_PORT}`, "--errors",
                       "--host", "127.0.0.1", "--port", String(PRISM_PORT)], process.env);
    await prism.waitForOutput(/Prism is listening/, 60000);
    const deadline = Date.now() + 20000;
    for (;;) {
        try {
            await exchange(HELPER_PORT, "GET /health HTTP/1.1\r\n\r\n");
            break;
        } catch (error) {
            if (Date.now() > deadline) throw new Error(`the helper did not answer: ${helper.output}`);
            await sleep(50);
        }
    }
});

after(async () => {
    for (const part of [prism, helper, player]) await part?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
});

test("GET /health through Prism", async () => {
    const { status, body } = await throughPrism("/health");
    assert.equal(status, 200);
    conforms(schema("Health"), JSON.parse(body), "health");
});

// Every state a page meets, with what it must show.
const states = [
    ["track", (a) => a.playback?.kind === "track" && a.playback.artUrl?.startsWith("https://")],
    ["episode", (a) => a.playback?.kind === "episode" && a.playback.artists === "" && a.playback.artUrl === null],
    ["ad", (a) => a.playback?.kind === "ad" && a.playback.name === "Brand"],
    ["ad-untitled", (a) => a.playback?.kind === "ad" && a.playback.name === ""],
    ["ad-no-title", (a) => a.playback?.kind === "ad" && a.playback.name === ""],
    ["local", (a) => a.playback?.kind === "local" && a.playback.artUrl === null],
    ["nothing", (a) => a.playback === null && a.reason === "nothingLoaded"],
    ["not-running", (a) => a.playback === null && a.reason === "notRunning"],
    ["unreadable", (a) => a.playback === null && a.reason === "unreadable"],
    ["frozen", (a) => a.playback === null && a.reason === "notAnswering"],
];

test("GET /playback through Prism, in every state", async (t) => {
    for (const [state, shows] of states) {
        await t.test(state, async () => {
            await show(state);
            const { status, body } = await throughPrism("/playback");
            assert.equal(status, 200);
            const answer = JSON.parse(body);
            conforms(schema("PlaybackAnswer"), answer, state);
            assert.ok(shows(answer), `${state}: ${body}`);
        });
    }
    await show("track");
});

test("Preflights, a foreign Host and what is not a route, checked against the document", async () => {
    for (const path of ["/health", "/playback", "/playback/events"]) {
        const preflight = await exchange(HELPER_PORT, `OPTIONS ${path} HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n`);
        checkDirect(preflight, path, "options", 204, `OPTIONS ${path}`);
        assert.equal(preflight.body, "{}", "the preflight's body, as documented");
        const foreign = await exchange(HELPER_PORT, `GET ${path} HTTP/1.1\r\nHost: attacker.example\r\n\r\n`);
        checkDirect(foreign, path, "get", 403, `GET ${path} for a foreign Host`);
    }
    const notRoutes = [
        ["/playback", "GET /playback?x=1 HTTP/1.1\r\n\r\n"],
        ["/playback", "GET /playback/ HTTP/1.1\r\n\r\n"],
        ["/playback", "GET /Playback HTTP/1.1\r\n\r\n"],
        ["/playback", "HEAD /playback HTTP/1.1\r\n\r\n"],
        ["/playback", "POST /playback HTTP/1.1\r\nContent-Length: 0\r\n\r\n"],
        ["/health", "GET /nowhere HTTP/1.1\r\n\r\n"],
    ];
    for (const [documentedAt, head] of notRoutes) {
        checkDirect(await exchange(HELPER_PORT, head), documentedAt, "get", 404, head.split("\r\n")[0]);
    }
});

// Opens a stream; resolves with its reader: the head, and each event's data as it comes.
function openStream() {
    return new Promise((resolve, reject) => {
        const socket = connect(HELPER_PORT, "127.0.0.1");
        const reader = { socket, text: "", events: [] };
        socket.setEncoding("utf8");
        socket.on("error", reject);
        socket.on("data", (chunk) => {
            reader.text += chunk;
            const end = reader.text.indexOf("\r\n\r\n");
            if (end < 0) return;
            if (!reader.head) {
                reader.head = parseAnswer(reader.text.slice(0, end + 4));
                resolve(reader);
            }
            // Comment lines (":"), the stream's keep-alive, are passed over as EventSource does.
            const blocks = reader.text.slice(end + 4).split("\n\n").map((block) =>
                block.split("\n").filter((line) => !line.startsWith(":")).join("\n"));
            reader.events = blocks.slice(0, -1).filter((block) => block.includes("data: "));
            reader.preamble = blocks[0];
        });
        socket.write("GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
}

async function nextEvent(reader, count) {
    const deadline = Date.now() + 10000;
    while (reader.events.length < count) {
        assert.ok(Date.now() < deadline, `no event ${count}: ${reader.text}`);
        await sleep(10);
    }
    const [idLine, dataLine] = reader.events[count - 1].split("\n");
    assert.equal(idLine, `id: ${count}`);
    return JSON.parse(dataLine.slice("data: ".length));
}

test("The event stream: its head, and each event's data, against the document", async () => {
    const stream = await openStream();
    checkDirect(stream.head, "/playback/events", "get", 200, "the stream's head");
    assert.equal(stream.head.headers["content-type"], "text/event-stream");
    assert.equal(stream.head.headers["content-length"], undefined);
    assert.equal(stream.preamble, "retry: 2000");
    let count = 1;
    conforms(schema("PlaybackAnswer"), await nextEvent(stream, count), "first event");
    // The stream opens on the track; each state after it is a change the page would show, and the
    // track again ends the round. An ad without a title key looks as one with an empty title, and
    // a frozen player's answer comes only after the reading's time limit.
    const changes = states.filter(([state]) => !["track", "ad-no-title", "frozen"].includes(state));
    changes.push(states[0]);
    for (const [state, shows] of changes) {
        await show(state);
        const answer = await nextEvent(stream, ++count);
        conforms(schema("PlaybackAnswer"), answer, `event for ${state}`);
        assert.ok(shows(answer), `${state}: ${JSON.stringify(answer)}`);
    }
    stream.socket.destroy();
});

test("The seventeenth stream is answered 503 through Prism", async () => {
    const streams = [];
    for (let i = 0; i < 16; i += 1) streams.push(await openStream());
    try {
        const { status, body } = await throughPrism("/playback/events");
        assert.equal(status, 503);
        conforms(schema("Empty"), JSON.parse(body), "503");
    } finally {
        for (const stream of streams) stream.socket.destroy();
    }
});

// The real parts the browser and contract tests run against: the stand-in player on its private
// D-Bus session bus, the helper, and the HTTPS server standing in for the product website. Each is
// started as a child process and stopped by its own PID.
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export class ChildProcess {
    // With `stdin: "pipe"`, the test may write to the program's standard input (child.stdin).
    constructor(name, command, args, env, { stdin = "ignore" } = {}) {
        this.name = name;
        // The lines a program prints for the test are read from its standard output alone: what
        // it or its children write to standard error (the bus daemon warns that it may not raise
        // its open-file limit, say) can arrive in the middle of such a line.
        this.stdout = "";
        this.output = "";
        this.child = spawn(command, args, { env, stdio: [stdin, "pipe", "pipe"] });
        this.exited = once(this.child, "exit");
        for (const stream of [this.child.stdout, this.child.stderr]) {
            stream.setEncoding("utf8");
            stream.on("data", (text) => {
                if (stream === this.child.stdout) {
                    this.stdout += text;
                }
                this.output += text;
            });
        }
    }

    // Resolves with the first match of `pattern` in the process's standard output.
    async waitForOutput(pattern, timeoutMs = 10000) {
        const deadline = Date.now() + timeoutMs;
        while (Date.now() < deadline) {
            const match = this.stdout.match(pattern);
            if (match) {
                return match;
            }
            if (this.child.exitCode !== null) {
                break;
            }
            await sleep(20);
        }
        throw new Error(`${this.name} did not print ${pattern}; output so far:\n${this.output}`);
    }

    async stop() {
        if (this.child.exitCode === null && this.child.signalCode === null) {
            this.child.kill("SIGTERM");
            const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
            await this.exited;
            clearTimeout(timer);
        }
    }
}

export function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// The stand-in player on a private session bus of its own: the program starts the bus, prints its
// address as the first line and "ready" once the player's name is owned; stopping it ends both.
export async function startStandInPlayer(executable, args = []) {
    const player = new ChildProcess("stand-in player", executable, ["--private-bus", ...args],
                                    process.env);
    return stoppedUnlessStarted(player, async () => {
        const [, address] = await player.waitForOutput(/^(unix:\S+)$/m);
        await player.waitForOutput(/^ready$/m);
        player.busAddress = address;
    });
}

// A part that never became ready is stopped before the error goes on: the caller has no handle to
// stop it, and its open pipes would keep the test run alive until its time limit.
async function stoppedUnlessStarted(part, becomeReady) {
    try {
        await becomeReady();
        return part;
    } catch (error) {
        await part.stop();
        throw error;
    }
}

// A throwaway self-signed certificate for the names the browser maps onto the loopback address.
export async function makeCertificate(directory, names) {
    const cert = join(directory, "cert.pem");
    const key = join(directory, "key.pem");
    await run("openssl", [
        "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
        "-keyout", key, "-out", cert,
        "-subj", `/CN=${names[0]}`,
        "-addext", `subjectAltName=${names.map((name) => `DNS:${name}`).join(",")}`,
    ]);
    return { cert, key };
}

// Serves `root` as the website, and `covers`, when given, under /covers/.
export async function startPageServer(root, certificate, { covers, client } = {}) {
    const server = new ChildProcess(
        "example page server",
        process.execPath,
        [new URL("../support/example-page-server.mjs", import.meta.url).pathname,
         "--root", root, "--cert", certificate.cert, "--key", certificate.key,
         ...(covers ? ["--covers", covers] : []), ...(client ? ["--client", client] : [])],
        process.env,
    );
    return stoppedUnlessStarted(server, async () => {
        const [, port] = await server.waitForOutput(/listening (\d+)/);
        server.port = Number(port);
    });
}

// Waits until `url` answers at all (any status), so that a test starts only once the server listens.
export async function waitForAnswer(url, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    let lastError;
    while (Date.now() < deadline) {
        try {
            return await fetch(url, { signal: AbortSignal.timeout(2000) });
        } catch (error) {
            lastError = error;
            await sleep(50);
        }
    }
    throw new Error(`${url} did not answer: ${lastError}`);
}

export async function dbusSend(busAddress, ...args) {
    await run("dbus-send", [`--bus=${busAddress}`, "--print-reply", ...args]);
}

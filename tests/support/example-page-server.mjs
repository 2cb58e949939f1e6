// Serves a folder over HTTPS on the loopback address, the stand-in for the product website in the
// browser test and the demo. Usage:
//   node example-page-server.mjs --root DIR --cert CERT.pem --key KEY.pem [--port N] [--covers DIR]
//                                [--client DIR]
// --covers serves a second folder under /covers/ (the stand-in player's cover images); --client
// serves the client package under /client/, where the example card's import map finds it.
// Prints "listening PORT" on standard output once it accepts connections (port 0 picks a free one).
import { readFile } from "node:fs/promises";
import { createServer } from "node:https";
import { extname, join, normalize, sep } from "node:path";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
    options: {
        root: { type: "string" },
        cert: { type: "string" },
        key: { type: "string" },
        port: { type: "string", default: "0" },
        covers: { type: "string" },
        client: { type: "string" },
    },
});
for (const required of ["root", "cert", "key"]) {
    if (!options[required]) {
        console.error(`example-page-server: --${required} is required`);
        process.exit(2);
    }
}

// Folders by the path they are served under, most specific first.
const mounts = [
    ...(options.covers ? [{ prefix: "/covers/", root: normalize(options.covers + sep) }] : []),
    ...(options.client ? [{ prefix: "/client/", root: normalize(options.client + sep) }] : []),
    { prefix: "/", root: normalize(options.root + sep) },
];
const contentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".md": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
};

// Maps a request path onto a file inside the folder served there; anything that would leave that
// folder is not found.
function fileFor(requestUrl) {
    let path;
    try {
        path = decodeURIComponent(new URL(requestUrl, "https://localhost").pathname);
    } catch {
        return null;
    }
    if (path.endsWith("/")) {
        path += "index.html";
    }
    const mount = mounts.find(({ prefix }) => path.startsWith(prefix));
    const file = normalize(join(mount.root, path.slice(mount.prefix.length)));
    return file.startsWith(mount.root) ? file : null;
}

const server = createServer(
    { cert: await readFile(options.cert), key: await readFile(options.key) },
    async (request, response) => {
        const file = request.method === "GET" ? fileFor(request.url) : null;
        try {
            if (file === null) {
                throw new Error("not served");
            }
            const body = await readFile(file);
            response.writeHead(200, {
                "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream",
                "Cache-Control": "no-store",
            });
            response.end(body);
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" });
            response.end("Not found\n");
        }
    },
);

server.listen(Number(options.port), "127.0.0.1", () => {
    console.log(`listening ${server.address().port}`);
});
for (const signal of ["SIGINT", "SIGTERM"]) {
    process.on(signal, () => server.close(() => process.exit(0)));
}

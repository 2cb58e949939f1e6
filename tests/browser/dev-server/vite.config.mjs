// A page developer's Vite setup, as the client package's README gives it: the page on
// http://localhost:5173 reaches the helper through the dev server's proxy at /hummingtide, which
// presents itself to the helper as the product's page. The package is resolved from this
// repository's client/ in place of node_modules.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const helper = process.env.HUMMINGTIDE_HELPER_ADDRESS ?? "http://127.0.0.1:8375";

export default defineConfig({
    root: fileURLToPath(new URL(".", import.meta.url)),
    logLevel: "warn",
    clearScreen: false,
    resolve: {
        alias: {
            "hummingtide-helper-client":
                fileURLToPath(new URL("../../../client/hummingtide-helper.js", import.meta.url)),
        },
    },
    server: {
        host: "localhost",
        strictPort: true,
        proxy: {
            "/hummingtide": {
                target: helper,
                // Host: 127.0.0.1:8375, a name the helper answers to.
                changeOrigin: true,
                // The helper serves browsers only for the product's page.
                headers: { Origin: "https://hummingtide.app" },
                rewrite: (path) => path.replace(/^\/hummingtide/, ""),
            },
        },
    },
});

// The page developer's code: the client package through the dev server's proxy (or, with
// ?direct, at the helper's own address), drawn through the store's subscribe().
import { HELPER_ADDRESS, watchPlayback } from "hummingtide-helper-client";

const direct = new URLSearchParams(location.search).has("direct");
const watcher = watchPlayback({ helper: direct ? HELPER_ADDRESS : "/hummingtide" });
window.updates = [];
watcher.subscribe((update) => {
    window.updates.push(update);
    document.getElementById("state").textContent = update.state;
    document.getElementById("title").textContent = update.playback?.name ?? "";
});
// The helper is reached through this page's own origin, so no permission question is asked; a
// click is still what a page would wait for where one is.
watcher.connect();
window.watcher = watcher;

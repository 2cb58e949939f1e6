// A "now playing" card: what Spotify plays on this computer, as Hummingtide Helper tells it. The
// client package (hummingtide-helper-client) does the talking: the browser's permission to reach this
// device, the helper's event stream or polling, one stream shared by the site's tabs. This file
// only draws what it says, and offers Connect when the browser will ask the visitor. It shows
// ads, podcast episodes and local files as what they are, and says what to do when nothing can be
// shown. Copy it with the markup of index.html and the client package; it needs no library.
import { positionMs, watchPlayback } from "hummingtide-helper-client";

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

// The snapshot shown, or null; the progress bar is extrapolated from it.
let playback = null;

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

function showNotRunning(permissionKnown) {
    let message =
        "Hummingtide Helper is not running on this computer. Start it, and this page finds it " +
        "within a few seconds.";
    if (!permissionKnown) {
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

function showOriginNotAllowed(requiredOrigin) {
    showMessage(
        "origin-not-allowed",
        "This page is not the Hummingtide site",
        `Hummingtide Helper runs on this computer but answers only pages of ${requiredOrigin}, ` +
            `and this one is served from ${location.origin}. To develop on your own machine, ` +
            "reach the helper through your development server's proxy (see the client " +
            "package's README).",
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
    const position = positionMs(playback);
    const percent = playback.durationMs > 0 ? (100 * position) / playback.durationMs : 0;
    view.barFill.style.width = `${percent}%`;
    view.bar.setAttribute("aria-valuenow", String(Math.round(percent)));
    view.elapsed.textContent = formatTime(position);
}

function animate() {
    drawProgress();
    requestAnimationFrame(animate);
}

// Each state the watcher reports, as the card shows it.
function draw(update) {
    switch (update.state) {
    case "permission-prompt":
        showPermissionPrompt();
        break;
    case "permission-asking":
        showPermissionAsking();
        break;
    case "permission-denied":
        showPermissionDenied();
        break;
    case "connecting":
        // Looking for the helper again keeps the song that shows, if any.
        if (playback === null) {
            showConnecting();
        }
        break;
    case "helper-not-running":
        showNotRunning(update.permissionKnown);
        break;
    case "helper-not-responding":
        showNotResponding();
        break;
    case "origin-not-allowed":
        showOriginNotAllowed(update.requiredOrigin);
        break;
    case "answered":
        if (update.playback) {
            showPlayback(update.playback);
        } else {
            showNoPlayback(update.reason);
        }
        break;
    }
}

view.cover.addEventListener("load", () => {
    view.cover.hidden = false;
});
view.cover.addEventListener("error", () => {
    view.cover.hidden = true;
});

const watcher = watchPlayback(draw);
view.connect.addEventListener("click", () => watcher.connect());
requestAnimationFrame(animate);

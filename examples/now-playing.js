// Shows what Spotify is playing on this computer, as told by Hummingtide Helper.
//
// The helper answers only on the loopback address, and only pages of https://hummingtide.app may
// read its answers. Copy this file with the markup of index.html; it needs no library.
"use strict";

(() => {
    const HELPER = "http://127.0.0.1:8375";
    const POLL_INTERVAL_MS = 1000;
    // While the helper is away there is no need to knock every second.
    const RETRY_INTERVAL_MS = 3000;
    // The helper keeps a /playback request open until the player has answered; do not wait forever.
    const REQUEST_TIMEOUT_MS = 4000;

    const element = (id) => document.getElementById(id);
    const view = {
        root: element("now-playing"),
        status: element("status"),
        message: element("message"),
        track: element("track"),
        title: element("title"),
        artists: element("artists"),
        album: element("album"),
        bar: element("bar"),
        barFill: element("bar-fill"),
        elapsed: element("elapsed"),
        duration: element("duration"),
    };

    // The last snapshot the helper sent, or null; the progress bar is extrapolated from it.
    let playback = null;

    async function ask(path) {
        const response = await fetch(HELPER + path, {
            cache: "no-store",
            signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
        });
        if (!response.ok) {
            throw new Error(`Hummingtide Helper answered ${response.status} to ${path}`);
        }
        return response.json();
    }

    function showMessage(state, status, message) {
        playback = null;
        view.root.dataset.state = state;
        view.status.textContent = status;
        view.message.textContent = message;
        view.message.hidden = false;
        view.track.hidden = true;
    }

    function showNotRunning() {
        showMessage(
            "not-running",
            "Helper not running",
            "Hummingtide Helper is not running on this computer. Start it, and this page finds it " +
                "within a few seconds.",
        );
    }

    function showNothingPlaying() {
        showMessage(
            "nothing-playing",
            "Nothing playing",
            "Nothing is playing in Spotify right now, or Spotify is closed. Start a song and it " +
                "shows up here.",
        );
    }

    function showPlayback(snapshot) {
        playback = snapshot;
        view.root.dataset.state = snapshot.isPlaying ? "playing" : "paused";
        view.status.textContent = snapshot.isPlaying ? "Now playing" : "Paused";
        // Track texts come from the player: always set them as text, never as markup.
        view.title.textContent = snapshot.name;
        view.artists.textContent = snapshot.artists;
        view.artists.hidden = snapshot.artists === "";
        view.album.textContent = snapshot.album;
        view.album.hidden = snapshot.album === "";
        view.duration.textContent = snapshot.durationMs > 0 ? formatTime(snapshot.durationMs) : "";
        view.message.hidden = true;
        view.track.hidden = false;
        drawProgress();
    }

    // Where the player is now: the reported position plus the time since the helper read it, while
    // playing. receivedAt is the helper's wall clock on this same computer, so Date.now() compares.
    function currentPositionMs(snapshot) {
        const sinceReading = snapshot.isPlaying ? Math.max(0, Date.now() - snapshot.receivedAt) : 0;
        const position = snapshot.progressMs + sinceReading;
        return snapshot.durationMs > 0 ? Math.min(position, snapshot.durationMs) : position;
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
        const position = currentPositionMs(playback);
        const percent = playback.durationMs > 0 ? (100 * position) / playback.durationMs : 0;
        view.barFill.style.width = `${percent}%`;
        view.bar.setAttribute("aria-valuenow", String(Math.round(percent)));
        view.elapsed.textContent = formatTime(position);
    }

    function animate() {
        drawProgress();
        requestAnimationFrame(animate);
    }

    async function findHelper() {
        try {
            const health = await ask("/health");
            if (health.status !== "ok") {
                throw new Error("Hummingtide Helper is not healthy");
            }
        } catch {
            showNotRunning();
            setTimeout(findHelper, RETRY_INTERVAL_MS);
            return;
        }
        poll();
    }

    async function poll() {
        const started = performance.now();
        try {
            const answer = await ask("/playback");
            if (answer.playback) {
                showPlayback(answer.playback);
            } else {
                showNothingPlaying();
            }
        } catch {
            // The helper quit, or stopped answering: go back to looking for it.
            showNotRunning();
            setTimeout(findHelper, RETRY_INTERVAL_MS);
            return;
        }
        // Keep a steady once-a-second rhythm however long the answer took.
        const elapsed = performance.now() - started;
        setTimeout(poll, Math.max(0, POLL_INTERVAL_MS - elapsed));
    }

    requestAnimationFrame(animate);
    findHelper();
})();

// Types of hummingtide-helper.js. The answer types are those of the helper's API contract
// (docs/api/openapi.yaml in its repository), member for member; the helper's tests compare them
// with types generated from that document.

/** The helper's address: it listens on the loopback interface of the visitor's computer only. */
export declare const HELPER_ADDRESS: "http://127.0.0.1:8375";

/** The one origin whose pages the helper serves from a browser. */
export declare const PRODUCT_ORIGIN: "https://hummingtide.app";

/** `GET /health`: the helper runs. */
export interface Health {
    status: "ok";
    /** The version of this API. */
    version: 1;
    /** The system the helper runs on. */
    platform: "linux" | "macos";
}

/**
 * What is loaded, from its identifier: `track` a song; `episode` a podcast episode (the album is
 * the show); `ad` an advertisement (the name may be empty); `local` a file from the user's own
 * library; `other` anything else Spotify may play.
 */
export type PlaybackKind = "track" | "episode" | "ad" | "local" | "other";

/**
 * Why there is nothing to show: `notRunning` Spotify does not run; `nothingLoaded` Spotify runs
 * with nothing loaded; `notAllowed` the user has not allowed the helper to read Spotify (macOS
 * Automation), or not yet; `notAnswering` Spotify did not answer within 2 s; `unreadable` Spotify
 * answered something that is not a reading.
 */
export type NoPlaybackReason =
    | "notRunning"
    | "nothingLoaded"
    | "notAllowed"
    | "notAnswering"
    | "unreadable";

/** What the player had loaded when the reading completed. */
export interface PlaybackSnapshot {
    /** The Spotify URI, or `local:<artists>:<album>:<name>` for a local file without one. */
    id: string;
    /** The title; empty only for an advertisement without one. Player text: show it as text. */
    name: string;
    /** The artists joined with ", "; empty for a podcast episode or an ad without one. */
    artists: string;
    /** The album; for a podcast episode, the show. May be empty. */
    album: string;
    /** The length in milliseconds; 0 when the player did not say. */
    durationMs: number;
    /** Always null: the player does not say. */
    explicit: null;
    /** The position in milliseconds when the reading completed. */
    progressMs: number;
    /** When the reading completed, in milliseconds since 1970-01-01 UTC (compare with Date.now()). */
    receivedAt: number;
    isPlaying: boolean;
    /** The cover image's https address, or null. */
    artUrl: string | null;
    kind: PlaybackKind;
}

/** Something is loaded in the player. */
export interface Playing {
    playback: PlaybackSnapshot;
}

/** Nothing to show, and why. */
export interface NothingToShow {
    playback: null;
    reason: NoPlaybackReason;
}

/**
 * `GET /playback`, and the data of each event of `GET /playback/events`: a snapshot, or null with
 * the reason.
 */
export type PlaybackAnswer = Playing | NothingToShow;

/**
 * Where the watcher stands:
 * - `permission-prompt`: the browser will ask the visitor whether this site may reach this device;
 *   nothing is asked until the page calls `connect()`, which it should do from a click.
 * - `permission-asking`: the browser's question is open.
 * - `permission-denied`: the visitor blocked this site from reaching this device; they can allow
 *   it again in the site's settings, which the watcher follows without a reload.
 * - `origin-not-allowed`: the helper runs but serves only pages of `requiredOrigin`; this page is
 *   elsewhere (a development server, a staging host). Develop through a proxy that presents
 *   itself as that origin (see the package's README).
 * - `connecting`: looking for the helper; the last `playback`, if any, stays.
 * - `helper-not-running`: no helper answers (asked again every few seconds). Where
 *   `permissionKnown` is false, the browser may also have blocked the request without saying.
 * - `helper-not-responding`: the helper took the request and did not answer in time.
 * - `answered`: the helper answered; `playback`, or else `reason`, says what.
 */
export type WatchState =
    | "permission-prompt"
    | "permission-asking"
    | "permission-denied"
    | "origin-not-allowed"
    | "connecting"
    | "helper-not-running"
    | "helper-not-responding"
    | "answered";

interface UpdateBase {
    /** Whether this browser lets the page see its local network access permission. */
    permissionKnown: boolean;
}

/** The helper answered with what plays. */
export interface PlayingUpdate extends UpdateBase {
    state: "answered";
    playback: PlaybackSnapshot;
    reason: null;
}

/** The helper answered that nothing plays, and why. */
export interface NothingPlayingUpdate extends UpdateBase {
    state: "answered";
    playback: null;
    reason: NoPlaybackReason;
}

/** Looking for the helper; what played when it was last heard stays. */
export interface ConnectingUpdate extends UpdateBase {
    state: "connecting";
    playback: PlaybackSnapshot | null;
    reason: null;
}

/** The helper runs, and refuses this page's origin. */
export interface OriginNotAllowedUpdate extends UpdateBase {
    state: "origin-not-allowed";
    playback: null;
    reason: null;
    /** The origin whose pages the helper serves. */
    requiredOrigin: string;
}

/** No answer to show: the permission, or a helper that is away or silent. */
export interface NoAnswerUpdate extends UpdateBase {
    state: "permission-prompt" | "permission-asking" | "permission-denied" | "helper-not-running" |
        "helper-not-responding";
    playback: null;
    reason: null;
}

/**
 * What the page shows now. Narrow on `state`, then on `playback`: when the helper answered,
 * either `playback` or `reason` is set, never both.
 */
export type WatchUpdate =
    | PlayingUpdate
    | NothingPlayingUpdate
    | ConnectingUpdate
    | OriginNotAllowedUpdate
    | NoAnswerUpdate;

export interface WatchOptions {
    /** The helper's address; `HELPER_ADDRESS` unless given. */
    helper?: string;
    /** The BroadcastChannel the site's tabs share answers on (its lock is named after it). */
    channelName?: string;
    /** Whether the site's visible tabs share one stream (default true). */
    shareAcrossTabs?: boolean;
    /** How often to ask while the stream cannot be kept (default 1000). */
    pollIntervalMs?: number;
    /** How often to look for a helper that is away (default 3000). */
    retryIntervalMs?: number;
    /** How long one request may take (default 4000). */
    requestTimeoutMs?: number;
    /** When to try a stream given up for polling again (default 30000), doubling each time... */
    streamRetryFirstMs?: number;
    /** ...up to this (default 240000). */
    streamRetryMostMs?: number;
    /**
     * How long a stream may bring no event before the helper is asked whether it still answers
     * (default 30000; the helper keeps each stream alive every 15 s).
     */
    streamSilenceMs?: number;
}

/**
 * A watcher, and a store of its latest update (React's `useSyncExternalStore(subscribe,
 * getSnapshot)`, a Svelte store, a Vue `shallowRef` kept by `subscribe`).
 */
export interface PlaybackWatcher {
    /** The visitor agreed (a click): the browser may ask its permission question now. */
    connect(): void;
    /**
     * Calls `listener` at once with the latest update, then with each new one; the first listener
     * starts the watcher. Returns the function that unsubscribes it.
     */
    subscribe(listener: (update: WatchUpdate) => void): () => void;
    /** The latest update: the same object until something the page shows changes. */
    getSnapshot(): WatchUpdate;
    /** Aborts every request under way, ends the stream and the lead, and calls back no more. */
    stop(): void;
}

/**
 * A watcher that calls `onUpdate` with each change the page would show, starting now.
 */
export declare function watchPlayback(
    onUpdate: (update: WatchUpdate) => void,
    options?: WatchOptions,
): PlaybackWatcher;
/** A watcher that starts at its first `subscribe()` (or `connect()`). */
export declare function watchPlayback(options?: WatchOptions): PlaybackWatcher;

/** Where the player is now, in milliseconds (`now` defaults to Date.now()). */
export declare function positionMs(snapshot: PlaybackSnapshot, now?: number): number;

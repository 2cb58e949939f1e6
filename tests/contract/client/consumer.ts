// A page's use of the client module, compiled (never run) with the module's declarations and the
// types openapi-typescript generates from docs/api/openapi.yaml: it fails to compile when the
// declared answer types and the document's schemas differ in any member, either way.
import type { components, operations } from "../generated/openapi.js";
import {
    HELPER_ADDRESS,
    PRODUCT_ORIGIN,
    positionMs,
    watchPlayback,
    type Health,
    type NoPlaybackReason,
    type NothingToShow,
    type PlaybackAnswer,
    type PlaybackKind,
    type PlaybackSnapshot,
    type PlaybackWatcher,
    type Playing,
    type WatchUpdate,
} from "../../../client/hummingtide-helper.js";

type Schemas = components["schemas"];
type Json<Operation extends keyof operations, Status extends number> =
    operations[Operation]["responses"] extends Record<Status, { content: { "application/json": infer Body } }>
        ? Body
        : never;

// True only when each type can stand for the other and, for objects, both name the same members
// (an optional member one of them adds would otherwise pass).
type Same<A, B> = [A] extends [B]
    ? [B] extends [A]
        ? [A] extends [object]
            ? [keyof A] extends [keyof B]
                ? [keyof B] extends [keyof A]
                    ? true
                    : false
                : false
            : true
        : false
    : false;
function same<A, B>(verdict: Same<A, B>): Same<A, B> {
    return verdict;
}

same<Health, Schemas["Health"]>(true);
same<Health, Json<"getHealth", 200>>(true);
same<PlaybackKind, Schemas["PlaybackKind"]>(true);
same<NoPlaybackReason, Schemas["NoPlaybackReason"]>(true);
same<PlaybackSnapshot, Schemas["PlaybackSnapshot"]>(true);
same<Playing, Schemas["Playing"]>(true);
same<NothingToShow, Schemas["NothingToShow"]>(true);
same<PlaybackAnswer, Schemas["PlaybackAnswer"]>(true);
same<PlaybackAnswer, Json<"getPlayback", 200>>(true);
// Each event of the stream carries one answer, as generators read the document.
same<PlaybackAnswer,
     operations["streamPlaybackEvents"]["responses"][200]["content"]["text/event-stream"]>(true);
// What an update carries is what the answers hold.
same<NonNullable<WatchUpdate["playback"]>, Schemas["PlaybackSnapshot"]>(true);
same<NonNullable<WatchUpdate["reason"]>, Schemas["NoPlaybackReason"]>(true);

// The page's side: everything it needs is typed, under strict checks, and narrowing on the state
// and the playback leaves nothing nullable that cannot be null.
const lines: string[] = [];
function draw(update: WatchUpdate): void {
    if (update.state === "answered" && update.playback !== null) {
        const { name, artists, kind } = update.playback;
        const noReason: null = update.reason;
        lines.push(`${kind}: ${name} · ${artists} at ${positionMs(update.playback, Date.now())}`, `${noReason}`);
    } else if (update.state === "answered") {
        const reason: NoPlaybackReason = update.reason;
        lines.push(reason);
    } else if (update.state === "connecting") {
        const kept: PlaybackSnapshot | null = update.playback;
        lines.push(kept?.name ?? "looking");
    } else if (update.state === "origin-not-allowed") {
        const origin: string = update.requiredOrigin;
        lines.push(`serve this page from ${origin}`);
    } else {
        const nothing: null = update.playback;
        lines.push(`${update.state} ${nothing} ${update.permissionKnown}`);
    }
}
const watcher: PlaybackWatcher = watchPlayback(draw, {
    helper: HELPER_ADDRESS,
    streamRetryFirstMs: 1000,
    shareAcrossTabs: false,
});
watcher.connect();
watcher.stop();

// The store shape: subscribe and getSnapshot, as useSyncExternalStore and Svelte take them.
const store: PlaybackWatcher = watchPlayback({ helper: "/hummingtide" });
const unsubscribe: () => void = store.subscribe(draw);
const snapshot: WatchUpdate = store.getSnapshot();
draw(snapshot);
unsubscribe();
store.stop();
const origin: "https://hummingtide.app" = PRODUCT_ORIGIN;
void origin;
// @ts-expect-error the reason of an answer without a snapshot is never null
const nullableReason: Extract<WatchUpdate, { state: "answered"; playback: null }>["reason"] = null;
void nullableReason;

// @ts-expect-error no such option
watchPlayback(() => {}, { pollEveryMs: 5 });
// @ts-expect-error a state the watcher never reports
const unknownState: WatchUpdate["state"] = "playing";
void unknownState;

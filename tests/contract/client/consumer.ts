// A page's use of the client module, compiled (never run) with the module's declarations and the
// types openapi-typescript generates from docs/api/openapi.yaml: it fails to compile when the
// declared answer types and the document's schemas differ in any member, either way.
import type { components, operations } from "../generated/openapi.js";
import {
    HELPER_ADDRESS,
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
} from "../../../examples/hummingtide-helper.js";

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
// What an update carries is what the answers hold.
same<NonNullable<WatchUpdate["playback"]>, Schemas["PlaybackSnapshot"]>(true);
same<NonNullable<WatchUpdate["reason"]>, Schemas["NoPlaybackReason"]>(true);

// The page's side: everything it needs is typed, under strict checks.
const lines: string[] = [];
const watcher: PlaybackWatcher = watchPlayback(
    (update) => {
        if (update.state === "answered" && update.playback !== null) {
            const { name, artists, kind } = update.playback;
            lines.push(`${kind}: ${name} · ${artists} at ${positionMs(update.playback, Date.now())}`);
        } else if (update.state === "answered") {
            lines.push(update.reason ?? "nothing");
        } else if (update.state === "helper-not-running" && !update.permissionKnown) {
            lines.push("not running, or blocked");
        }
    },
    { helper: HELPER_ADDRESS, streamRetryFirstMs: 1000, shareAcrossTabs: false },
);
watcher.connect();
watcher.stop();

// @ts-expect-error no such option
watchPlayback(() => {}, { pollEveryMs: 5 });
// @ts-expect-error a state the watcher never reports
const unknownState: WatchUpdate["state"] = "playing";
void unknownState;

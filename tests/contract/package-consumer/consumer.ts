// A site's code against the client package installed from its tarball, and against the clients
// two generators make from the API contract: openapi-typescript's types and @hey-api/openapi-ts's
// event-stream client. Compiled with --strict, never run; each check fails to compile when the
// event stream's data is typed as anything but the answer.
import { watchPlayback, type PlaybackAnswer, type WatchUpdate } from "hummingtide-helper-client";
import type { paths } from "./openapi.js";
import { streamPlaybackEvents } from "./hey-api/sdk.gen.js";

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
function same<A, B>(verdict: Same<A, B>): Same<A, B> {
    return verdict;
}

// openapi-typescript: the stream's data is the answer, not a string.
type StreamData = paths["/playback/events"]["get"]["responses"][200]["content"]["text/event-stream"];
same<StreamData, PlaybackAnswer>(true);
same<StreamData, string>(false);

// @hey-api/openapi-ts: each event its SSE client yields is the answer.
type Yielded<Result> = Result extends { stream: AsyncGenerator<infer Event, unknown, unknown> }
    ? Event
    : never;
type HeyApiEvent = Yielded<Awaited<ReturnType<typeof streamPlaybackEvents>>>;
same<HeyApiEvent, PlaybackAnswer>(true);

export async function followWithTheGeneratedClient(): Promise<string[]> {
    const names: string[] = [];
    const { stream } = await streamPlaybackEvents();
    for await (const answer of stream) {
        names.push(answer.playback !== null ? answer.playback.name : answer.reason);
    }
    return names;
}

// The package: the store, as a framework takes it.
const watcher = watchPlayback();
const unsubscribe = watcher.subscribe((update: WatchUpdate) => {
    if (update.state === "answered") {
        const shown: string = update.playback?.name ?? update.reason ?? "";
        void shown;
    }
});
unsubscribe();
watcher.stop();

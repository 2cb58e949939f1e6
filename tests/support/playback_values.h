#pragma once

#include "playback/playback_reading.h"
#include "playback/playback_snapshot.h"
#include "playback/player_reply.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

// The playback values the tests build and compare, and how a failing comparison prints them.

namespace hummingtide {

// gtest finds these by the values' namespace and prints them in failure messages in place of
// their bytes.
inline void PrintTo(const PlaybackSnapshot& snapshot, std::ostream* out) {
    *out << snapshot.toDictionary().dump();
}

inline void PrintTo(const PlayerReply& reply, std::ostream* out) {
    const auto member = [out](const char* name, const auto& value) {
        *out << name << '=';
        if (value) {
            *out << *value;
        } else {
            *out << "(missing)";
        }
    };
    *out << '{';
    member("trackId", reply.trackId);
    member(" name", reply.name);
    member(" artists", reply.artists);
    member(" album", reply.album);
    member(" durationMs", reply.durationMs);
    member(" positionSeconds", reply.positionSeconds);
    member(" playing", reply.playing);
    member(" artUrl", reply.artUrl);
    *out << '}';
}

template <typename Value, NoPlaybackReason kUnsaid>
void PrintTo(const ValueOrReason<Value, kUnsaid>& answer, std::ostream* out) {
    if (answer.value) {
        PrintTo(*answer.value, out);
    } else {
        *out << "none: " << reasonName(answer.reason);
    }
}

}  // namespace hummingtide

namespace hummingtide::testing {

// A song that plays, with every member set; a test changes the members it looks at (with()).
inline PlaybackSnapshot aTrack() {
    return {.id = "spotify:track:1",
            .name = "Song",
            .artists = "Artist",
            .album = "Album",
            .durationMs = 200'000,
            .progressMs = 10'000,
            .receivedAt = 1'765'000'000'000,
            .isPlaying = true,
            .artUrl = "https://i.scdn.co/image/1",
            .kind = PlaybackKind::track};
}

// `base` as `change` leaves it.
template <typename Value, typename Change>
Value with(Value base, Change change) {
    change(base);
    return base;
}

}  // namespace hummingtide::testing

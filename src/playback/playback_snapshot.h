#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// A JSON object as the server frames it into an answer or an event. Insertion order is kept so that
// a snapshot's members are listed as toDictionary() adds them; readers must not rely on any order.
using PayloadDictionary = nlohmann::ordered_json;

// What plays, as its identifier says.
enum class PlaybackKind {
    track,    // spotify:track:…
    episode,  // spotify:episode:… (a podcast's)
    ad,       // spotify:ad:…
    local,    // spotify:local:…, or the helper's own local:… for an item without an identifier
    other,    // anything else
};

// "track", "episode", "ad", "local", "other".
std::string_view kindName(PlaybackKind kind);
PlaybackKind kindOfIdentifier(std::string_view id);

// One successful reading of the player (see PlaybackReading for one that found nothing).
struct PlaybackSnapshot {
    std::string id;
    std::string name;
    std::string artists;
    std::string album;
    std::int64_t durationMs = 0;
    std::int64_t progressMs = 0;
    std::int64_t receivedAt = 0;  // Unix time, milliseconds
    bool isPlaying = false;
    std::optional<std::string> artUrl;  // the cover image's https address, when the player has one
    PlaybackKind kind = PlaybackKind::other;

    PayloadDictionary toDictionary() const;

    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

}  // namespace hummingtide

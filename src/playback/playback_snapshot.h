#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace hummingtide {

// A JSON object handed to the response writer. Insertion order is kept so that a snapshot's
// members are listed as toDictionary() adds them; readers must not rely on any order.
using PayloadDictionary = nlohmann::ordered_json;

// One successful reading of the player. "No snapshot" (a failed reading) is an empty
// std::optional<PlaybackSnapshot>.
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

    PayloadDictionary toDictionary() const;

    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

}  // namespace hummingtide

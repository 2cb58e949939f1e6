#include "playback/playback_snapshot.h"

#include <nlohmann/json.hpp>

namespace hummingtide {

PayloadDictionary PlaybackSnapshot::toDictionary() const {
    PayloadDictionary object = PayloadDictionary::object();
    object["id"] = id;
    object["name"] = name;
    object["artists"] = artists;
    object["album"] = album;
    object["durationMs"] = durationMs;
    object["explicit"] = nullptr;
    object["progressMs"] = progressMs;
    object["receivedAt"] = receivedAt;
    object["isPlaying"] = isPlaying;
    if (artUrl) {
        object["artUrl"] = *artUrl;
    } else {
        object["artUrl"] = nullptr;
    }
    return object;
}

}  // namespace hummingtide

#include "playback/playback_snapshot.h"

#include <nlohmann/json.hpp>

namespace hummingtide {

std::string_view kindName(PlaybackKind kind) {
    switch (kind) {
        case PlaybackKind::track:
            return "track";
        case PlaybackKind::episode:
            return "episode";
        case PlaybackKind::ad:
            return "ad";
        case PlaybackKind::local:
            return "local";
        case PlaybackKind::other:
            return "other";
    }
    return "other";
}

PlaybackKind kindOfIdentifier(std::string_view id) {
    if (id.starts_with("spotify:track:")) {
        return PlaybackKind::track;
    }
    if (id.starts_with("spotify:episode:")) {
        return PlaybackKind::episode;
    }
    if (id.starts_with("spotify:ad:")) {
        return PlaybackKind::ad;
    }
    if (id.starts_with("spotify:local:") || id.starts_with("local:")) {
        return PlaybackKind::local;
    }
    return PlaybackKind::other;
}

PayloadDictionary PlaybackSnapshot::toDictionary() const {
    PayloadDictionary object = PayloadDictionary::object();
    object["id"] = id;
    object["name"] = name;
    object["artists"] = artists;
    object["album"] = album;
    object["durationMs"] = durationMs;
    // Neither Spotify's scripting dictionary nor its MPRIS metadata says whether a track is
    // explicit; the member stays, null, for pages written against it.
    object["explicit"] = nullptr;
    object["progressMs"] = progressMs;
    object["receivedAt"] = receivedAt;
    object["isPlaying"] = isPlaying;
    if (artUrl) {
        object["artUrl"] = *artUrl;
    } else {
        object["artUrl"] = nullptr;
    }
    object["kind"] = kindName(kind);
    return object;
}

}  // namespace hummingtide

#include "platform/linux/mpris_reply.h"

#include "platform/linux/sd_bus_property_reader.h"
#include "platform/linux/sdbus_compat.h"

#include <bitset>
#include <utility>

namespace hummingtide {

namespace {

constexpr std::string_view kSpotifyUriPrefix = "spotify:";
constexpr std::string_view kSpotifyPathPrefix = "/com/spotify/";

// What a reading takes from the answer. Each key counts once, as in a map: a later entry of the
// same key is passed over.
struct PlayerProperties {
    enum Key {
        kMetadata,
        kPosition,
        kStatus,
        kTrackId,
        kTitle,
        kArtists,
        kAlbum,
        kLength,
        kArtUrl
    };

    bool first(Key key) {
        if (seen[key]) {
            return false;
        }
        seen[key] = true;
        return true;
    }

    std::bitset<kArtUrl + 1> seen;
    std::optional<std::size_t> metadataEntries;
    std::optional<double> positionUs;
    std::optional<std::string> status;
    std::optional<std::string> trackId;
    std::optional<std::string> title;
    std::string artists;
    std::optional<std::string> album;
    std::optional<double> lengthUs;
    std::optional<std::string> artUrl;
};

PlayerProperties readPlayerProperties(sd_bus_message* answer) {
    PropertyReader reader(answer);
    PlayerProperties properties;
    const auto readMetadataEntry = [&](std::string_view key) {
        if (key == "mpris:trackid" && properties.first(PlayerProperties::kTrackId)) {
            properties.trackId = reader.text();
        } else if (key == "xesam:title" && properties.first(PlayerProperties::kTitle)) {
            properties.title = reader.text();
        } else if (key == "xesam:artist" && properties.first(PlayerProperties::kArtists)) {
            properties.artists = reader.joinedTexts();
        } else if (key == "xesam:album" && properties.first(PlayerProperties::kAlbum)) {
            properties.album = reader.text();
        } else if (key == "mpris:length" && properties.first(PlayerProperties::kLength)) {
            properties.lengthUs = reader.number();
        } else if (key == "mpris:artUrl" && properties.first(PlayerProperties::kArtUrl)) {
            properties.artUrl = reader.text();
        }
    };
    reader.forEachEntry([&](std::string_view key) {
        if (key == "Metadata" && properties.first(PlayerProperties::kMetadata)) {
            properties.metadataEntries = reader.dictionary(readMetadataEntry);
        } else if (key == "Position" && properties.first(PlayerProperties::kPosition)) {
            properties.positionUs = reader.number();
        } else if (key == "PlaybackStatus" && properties.first(PlayerProperties::kStatus)) {
            properties.status = reader.text();
        }
    });
    return properties;
}

}  // namespace

std::string spotifyUriFromTrackId(std::string_view trackId) {
    if (trackId.starts_with(kSpotifyUriPrefix)) {
        return std::string(trackId);
    }
    if (!trackId.starts_with(kSpotifyPathPrefix)) {
        return {};
    }
    const std::string_view rest = trackId.substr(kSpotifyPathPrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos) {
        return {};
    }
    return std::string(kSpotifyUriPrefix) + std::string(rest.substr(0, slash)) + ":" +
           std::string(rest.substr(slash + 1));
}

std::optional<PlayerReply> replyFromGetAllAnswer(sdbus::Message& answer) {
    PlayerProperties properties;
    try {
        properties = readPlayerProperties(dbus::rawMessage(answer));
    } catch (const UnreadableAnswer&) {
        return std::nullopt;
    }
    if (properties.metadataEntries.value_or(0) == 0) {
        return PlayerReply{};
    }

    PlayerReply reply;
    reply.trackId = properties.trackId ? spotifyUriFromTrackId(*properties.trackId) : std::string();
    reply.name = std::move(properties.title);
    reply.artists = std::move(properties.artists);
    reply.album = std::move(properties.album).value_or(std::string());
    // Microseconds to the milliseconds and seconds the reply carries.
    if (properties.lengthUs) {
        reply.durationMs = *properties.lengthUs / 1000.0;
    }
    if (properties.positionUs) {
        reply.positionSeconds = *properties.positionUs / 1e6;
    }
    if (properties.status) {
        reply.playing = *properties.status == "Playing";
    }
    // Passed on as the player gives it; the reply mapping decides whether a page may load it.
    reply.artUrl = std::move(properties.artUrl);
    return reply;
}

}  // namespace hummingtide

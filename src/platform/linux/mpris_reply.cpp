#include "platform/linux/mpris_reply.h"

#include "platform/linux/sdbus_compat.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hummingtide {

namespace {

using Metadata = std::map<std::string, sdbus::Variant>;

constexpr std::string_view kSpotifyUriPrefix = "spotify:";
constexpr std::string_view kSpotifyPathPrefix = "/com/spotify/";

const sdbus::Variant* find(const Metadata& map, const std::string& key) {
    const auto entry = map.find(key);
    return entry == map.end() ? nullptr : &entry->second;
}

// Each question about a value's type peeks into its message, so the type is asked once.

// The text of a string or object-path value; other types have none.
std::optional<std::string> textOf(const sdbus::Variant* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string type = dbus::valueType(*value);
    if (type == "s") {
        return value->get<std::string>();
    }
    if (type == "o") {
        return std::string(value->get<sdbus::ObjectPath>());
    }
    return std::nullopt;
}

// MPRIS asks for a signed 64-bit integer, but players send whichever numeric type they like
// (Spotify has sent Position as a 32-bit one), so every D-Bus integer type and a double are taken.
std::optional<double> numberOf(const sdbus::Variant* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string type = dbus::valueType(*value);
    if (type.size() != 1) {
        return std::nullopt;
    }
    switch (type[0]) {
        case 'y':
            return static_cast<double>(value->get<std::uint8_t>());
        case 'n':
            return static_cast<double>(value->get<std::int16_t>());
        case 'q':
            return static_cast<double>(value->get<std::uint16_t>());
        case 'i':
            return static_cast<double>(value->get<std::int32_t>());
        case 'u':
            return static_cast<double>(value->get<std::uint32_t>());
        case 'x':
            return static_cast<double>(value->get<std::int64_t>());
        case 't':
            return static_cast<double>(value->get<std::uint64_t>());
        case 'd':
            return value->get<double>();
        default:
            return std::nullopt;
    }
}

std::string joinedArtists(const sdbus::Variant* value) {
    if (value == nullptr) {
        return {};
    }
    if (dbus::valueType(*value) == "as") {
        std::string joined;
        bool first = true;
        for (const std::string& artist : value->get<std::vector<std::string>>()) {
            if (!first) {
                joined += ", ";
            }
            joined += artist;
            first = false;
        }
        return joined;
    }
    return textOf(value).value_or(std::string());
}

ReplyItem textItem(std::string text) {
    ReplyItem item;
    item.text = std::move(text);
    return item;
}

std::optional<ReplyItem> numberItem(std::optional<double> number) {
    if (!number) {
        return std::nullopt;
    }
    ReplyItem item;
    item.number = *number;
    return item;
}

ReplyItem flagItem(bool flag) {
    ReplyItem item;
    item.flag = flag;
    return item;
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

PlayerReply replyFromMprisProperties(const MprisProperties& properties) {
    const sdbus::Variant* metadataValue = find(properties, "Metadata");
    if (metadataValue == nullptr || !metadataValue->containsValueOfType<Metadata>()) {
        return {};
    }
    const Metadata metadata = metadataValue->get<Metadata>();
    if (metadata.empty()) {
        return {};
    }

    PlayerReply reply(8);
    const std::optional<std::string> trackId = textOf(find(metadata, "mpris:trackid"));
    reply[0] = textItem(trackId ? spotifyUriFromTrackId(*trackId) : std::string());
    if (std::optional<std::string> title = textOf(find(metadata, "xesam:title"))) {
        reply[1] = textItem(std::move(*title));
    }
    reply[2] = textItem(joinedArtists(find(metadata, "xesam:artist")));
    reply[3] = textItem(textOf(find(metadata, "xesam:album")).value_or(std::string()));

    // Microseconds to the milliseconds and seconds the reply items carry.
    const std::optional<double> lengthUs = numberOf(find(metadata, "mpris:length"));
    reply[4] = numberItem(lengthUs ? std::optional(*lengthUs / 1000.0) : std::nullopt);
    const std::optional<double> positionUs = numberOf(find(properties, "Position"));
    reply[5] = numberItem(positionUs ? std::optional(*positionUs / 1e6) : std::nullopt);

    if (const std::optional<std::string> status = textOf(find(properties, "PlaybackStatus"))) {
        reply[6] = flagItem(*status == "Playing");
    }
    // Passed on as the player gives it; the reply mapping decides whether a page may load it.
    if (std::optional<std::string> artUrl = textOf(find(metadata, "mpris:artUrl"))) {
        reply[7] = textItem(std::move(*artUrl));
    }
    return reply;
}

}  // namespace hummingtide

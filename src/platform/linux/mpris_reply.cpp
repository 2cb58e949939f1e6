#include "platform/linux/mpris_reply.h"

#include "platform/linux/sdbus_compat.h"

#include <bitset>
#include <cstdint>
#include <utility>

namespace hummingtide {

namespace {

constexpr std::string_view kSpotifyUriPrefix = "spotify:";
constexpr std::string_view kSpotifyPathPrefix = "/com/spotify/";

// sd-bus refuses, with a negative errno, to read a value as a type it is not.
struct UnreadableAnswer {};

int checked(int result) {
    if (result < 0) {
        throw UnreadableAnswer{};
    }
    return result;
}

// Reads the a{sv} dictionaries of a message and the values in them, front to back, taking only
// what is asked for. sdbus-c++ would copy every value of the answer into a message of its own
// first; most of them (the player's abilities, its volume, most of the metadata) are never looked
// at here.
class PropertyReader {
  public:
    explicit PropertyReader(sd_bus_message* message) : message_(message) {}

    // Calls `visit(key)` for each entry of the a{sv} dictionary here, with the reader at the
    // entry's value; a value that `visit` leaves unread is passed over. Returns the number of
    // entries. What is not an a{sv} dictionary is unreadable.
    template <typename Visit>
    std::size_t forEachEntry(Visit&& visit) {
        if (checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_ARRAY, "{sv}")) == 0) {
            throw UnreadableAnswer{};
        }
        std::size_t entries = 0;
        while (checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_DICT_ENTRY, "sv")) >
               0) {
            const char* key = nullptr;
            checked(sd_bus_message_read_basic(message_, SD_BUS_TYPE_STRING, &key));
            ++entries;
            visit(std::string_view(key));
            if (checked(sd_bus_message_at_end(message_, 0)) == 0) {
                checked(sd_bus_message_skip(message_, "v"));
            }
            checked(sd_bus_message_exit_container(message_));
        }
        checked(sd_bus_message_exit_container(message_));
        return entries;
    }

    // The a{sv} dictionary in the value here, entry by entry as forEachEntry() gives them; nothing
    // (and the value left unread) when the value is of another type.
    template <typename Visit>
    std::optional<std::size_t> dictionary(Visit&& visit) {
        if (valueType() != "a{sv}") {
            return std::nullopt;
        }
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, "a{sv}"));
        const std::size_t entries = forEachEntry(std::forward<Visit>(visit));
        checked(sd_bus_message_exit_container(message_));
        return entries;
    }

    // The text of a string or object-path value; other types have none.
    std::optional<std::string> text() {
        const std::string_view type = valueType();
        if (type != "s" && type != "o") {
            return std::nullopt;
        }
        return std::string(basic<const char*>(type[0]));
    }

    // MPRIS asks for a signed 64-bit integer, but players send whichever numeric type they like
    // (Spotify has sent Position as a 32-bit one), so every D-Bus integer type and a double are
    // taken.
    std::optional<double> number() {
        const std::string_view type = valueType();
        if (type.size() != 1) {
            return std::nullopt;
        }
        switch (type[0]) {
            case SD_BUS_TYPE_BYTE:
                return static_cast<double>(basic<std::uint8_t>(type[0]));
            case SD_BUS_TYPE_INT16:
                return static_cast<double>(basic<std::int16_t>(type[0]));
            case SD_BUS_TYPE_UINT16:
                return static_cast<double>(basic<std::uint16_t>(type[0]));
            case SD_BUS_TYPE_INT32:
                return static_cast<double>(basic<std::int32_t>(type[0]));
            case SD_BUS_TYPE_UINT32:
                return static_cast<double>(basic<std::uint32_t>(type[0]));
            case SD_BUS_TYPE_INT64:
                return static_cast<double>(basic<std::int64_t>(type[0]));
            case SD_BUS_TYPE_UINT64:
                return static_cast<double>(basic<std::uint64_t>(type[0]));
            case SD_BUS_TYPE_DOUBLE:
                return basic<double>(type[0]);
            default:
                return std::nullopt;
        }
    }

    // An array of strings joined with ", ", or a single text; empty for anything else.
    std::string joinedTexts() {
        if (valueType() != "as") {
            return text().value_or(std::string());
        }
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, "as"));
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_ARRAY, "s"));
        std::string joined;
        const char* item = nullptr;
        for (bool first = true;
             checked(sd_bus_message_read_basic(message_, SD_BUS_TYPE_STRING, &item)) > 0;
             first = false) {
            if (!first) {
                joined += ", ";
            }
            joined += item;
        }
        checked(sd_bus_message_exit_container(message_));
        checked(sd_bus_message_exit_container(message_));
        return joined;
    }

  private:
    // The signature of what the variant here holds.
    std::string_view valueType() {
        char type = 0;
        const char* contents = nullptr;
        checked(sd_bus_message_peek_type(message_, &type, &contents));
        if (type != SD_BUS_TYPE_VARIANT || contents == nullptr) {
            throw UnreadableAnswer{};
        }
        return contents;
    }

    template <typename Value>
    Value basic(char type) {
        const char contents[] = {type, '\0'};
        checked(sd_bus_message_enter_container(message_, SD_BUS_TYPE_VARIANT, contents));
        Value value{};
        checked(sd_bus_message_read_basic(message_, type, &value));
        checked(sd_bus_message_exit_container(message_));
        return value;
    }

    sd_bus_message* message_;
};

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

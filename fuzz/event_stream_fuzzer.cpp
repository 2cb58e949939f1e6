// Takes a snapshot with any bytes in its texts and any numbers, frames it as one event of the
// playback event stream, and checks what a browser's EventSource would make of it: one event,
// "id: " with the given id, then a single "data: " line holding no raw line break (which would
// split the event or start a field of the attacker's choosing) and no NUL, whose text is valid
// UTF-8 and JSON: the snapshot's own fields, each text as given when it was UTF-8 and otherwise
// with U+FFFD in place of what was not.
//
// Input: a flags byte (bit 0: a snapshot at all, bit 1: playing, bit 2: a cover address, the rest
// the kind of the snapshot or the reason for none), then
// four 64-bit numbers (event id, duration, progress, reading time; missing bytes are 0), then the
// texts id, name, artists, album and cover address, separated by the byte 0x1F.
#include "playback/playback_reading.h"
#include "playback/playback_snapshot.h"
#include "server/event_stream_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using hummingtide::NoPlaybackReason;
using hummingtide::PlaybackKind;
using hummingtide::PlaybackReading;
using hummingtide::PlaybackSnapshot;

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

std::uint64_t takeNumber(std::string_view& input) {
    std::array<char, 8> bytes{};
    const std::size_t taken = std::min(input.size(), bytes.size());
    std::memcpy(bytes.data(), input.data(), taken);
    input.remove_prefix(taken);
    std::uint64_t number = 0;
    std::memcpy(&number, bytes.data(), bytes.size());
    return number;
}

std::string takeText(std::string_view& input) {
    const std::size_t end = std::min(input.find('\x1F'), input.size());
    std::string text(input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
    return text;
}

void frame(std::string_view input) {
    const auto flags = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    input.remove_prefix(input.empty() ? 0 : 1);
    const std::uint64_t id = takeNumber(input);
    PlaybackSnapshot track;
    track.durationMs = static_cast<std::int64_t>(takeNumber(input));
    track.progressMs = static_cast<std::int64_t>(takeNumber(input));
    track.receivedAt = static_cast<std::int64_t>(takeNumber(input));
    track.isPlaying = (flags & 2) != 0;
    track.id = takeText(input);
    track.name = takeText(input);
    track.artists = takeText(input);
    track.album = takeText(input);
    std::string cover = takeText(input);
    if ((flags & 4) != 0) {
        track.artUrl = std::move(cover);
    }
    track.kind = static_cast<PlaybackKind>((flags >> 3) % 5);
    // Without a snapshot, the reason: one of the five, from the same flags.
    const auto reason = static_cast<NoPlaybackReason>((flags >> 3) % 5);
    std::optional<PlaybackSnapshot> snapshot;
    if ((flags & 1) != 0) {
        snapshot = track;
    }

    const std::string event =
        hummingtide::frameEvent(id, PlaybackReading{.value = snapshot, .reason = reason});

    const std::string opening = "id: " + std::to_string(id) + "\ndata: ";
    require(event.starts_with(opening));
    require(event.ends_with("\n\n"));
    const std::string_view data =
        std::string_view(event).substr(opening.size(), event.size() - opening.size() - 2);
    require(data.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos);
    require(isUtf8(data));

    const nlohmann::json parsed = nlohmann::json::parse(data, nullptr, false);
    require(parsed.is_object());
    const nlohmann::json& playback = parsed.at("playback");
    if (!snapshot) {
        require(playback.is_null() && parsed.at("reason") == hummingtide::reasonName(reason));
        return;
    }
    // Never the empty object: a text that is not UTF-8 comes with U+FFFD where it was not.
    const auto written = [](const nlohmann::json& value, const std::string& given) {
        const std::string text = value.get<std::string>();
        return isUtf8(given) ? text == given
                             : text.find("\xEF\xBF\xBD") != std::string::npos && isUtf8(text);
    };
    require(written(playback.at("id"), track.id) && written(playback.at("name"), track.name) &&
            written(playback.at("artists"), track.artists) &&
            written(playback.at("album"), track.album));
    require(playback.at("durationMs") == track.durationMs &&
            playback.at("progressMs") == track.progressMs &&
            playback.at("receivedAt") == track.receivedAt &&
            playback.at("isPlaying") == track.isPlaying);
    require(track.artUrl ? written(playback.at("artUrl"), *track.artUrl)
                         : playback.at("artUrl").is_null());
    require(playback.at("kind") == hummingtide::kindName(track.kind));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    frame(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#include "playback/reply_mapping.h"

#include "playback/cover_address.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace hummingtide {

namespace {

// Truncates toward zero. A value that is not finite or whose truncation does not fit in 64 bits
// counts as 0, so a strange number from the player can never stop the process.
std::int64_t truncatedOrZero(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (truncated >= kLimit || truncated < -kLimit) {
        return 0;
    }
    return static_cast<std::int64_t>(truncated);
}

PlaybackReading readingFromReply(const PlayerReply& reply, const WallClock& clock) {
    if (reply == PlayerReply{}) {
        return PlaybackReading::none(NoPlaybackReason::nothingLoaded);
    }
    if (!reply.trackId || !reply.artists || !reply.album) {
        return PlaybackReading::none(NoPlaybackReason::unreadable);
    }
    std::string id = *reply.trackId;
    const PlaybackKind kind = id.empty() ? PlaybackKind::local : kindOfIdentifier(id);
    // Some clients leave an ad's title out altogether; it is the same ad as one with an empty
    // title. Anything else without a title is not a reading.
    if (!reply.name && kind != PlaybackKind::ad) {
        return PlaybackReading::none(NoPlaybackReason::unreadable);
    }
    std::string name = reply.name.value_or("");
    std::string artists = *reply.artists;
    std::string album = *reply.album;
    // A player loading its next item shows no title for a moment; an ad may have none at all.
    if (name.empty() && kind != PlaybackKind::ad) {
        return PlaybackReading::none(NoPlaybackReason::nothingLoaded);
    }

    const double durationValue = reply.durationMs.value_or(0.0);
    const std::int64_t reportedDuration = truncatedOrZero(durationValue);
    const std::int64_t durationMs = reportedDuration > 0 ? reportedDuration : 0;

    const double positionMs = reply.positionSeconds.value_or(0.0) * 1000.0;
    const std::int64_t position = truncatedOrZero(positionMs);
    const std::int64_t nonNegativePosition = position > 0 ? position : 0;
    const std::int64_t bound =
        reportedDuration > 0 ? reportedDuration : std::numeric_limits<std::int64_t>::max();
    const std::int64_t progressMs = nonNegativePosition < bound ? nonNegativePosition : bound;

    const bool isPlaying = reply.playing.value_or(false);

    std::string snapshotId =
        id.empty() ? "local:" + artists + ":" + album + ":" + name : std::move(id);

    std::optional<std::string> artUrl;
    if (reply.artUrl) {
        artUrl = coverAddressFrom(*reply.artUrl);
    }

    const std::int64_t receivedAt = truncatedOrZero(clock() * 1000.0);

    return PlaybackReading::of(PlaybackSnapshot{
        .id = std::move(snapshotId),
        .name = std::move(name),
        .artists = std::move(artists),
        .album = std::move(album),
        .durationMs = durationMs,
        .progressMs = progressMs,
        .receivedAt = receivedAt,
        .isPlaying = isPlaying,
        .artUrl = std::move(artUrl),
        .kind = kind,
    });
}

}  // namespace

PlaybackReading readingFromAnswer(const PlayerAnswer& answer, const WallClock& clock) {
    if (!answer.value) {
        return PlaybackReading::none(answer.reason);
    }
    return readingFromReply(*answer.value, clock);
}

}  // namespace hummingtide

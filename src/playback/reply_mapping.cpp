#include "playback/reply_mapping.h"

#include "playback/cover_address.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace hummingtide {

namespace {

constexpr std::size_t kReplyItemCount = 7;
// The cover image's address: an eighth item that newer queries add and a seven-item reply lacks.
constexpr std::size_t kCoverItemIndex = 7;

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

std::optional<std::string> textOfItem(const PlayerReply& reply, std::size_t index) {
    const std::optional<ReplyItem>& item = reply[index];
    if (!item) {
        return std::nullopt;
    }
    return item->stringValue();
}

}  // namespace

std::optional<PlaybackSnapshot> snapshotFromReply(const PlayerReply& reply,
                                                  const WallClock& clock) {
    if (reply.size() < kReplyItemCount) {
        return std::nullopt;
    }
    std::optional<std::string> id = textOfItem(reply, 0);
    std::optional<std::string> name = textOfItem(reply, 1);
    std::optional<std::string> artists = textOfItem(reply, 2);
    std::optional<std::string> album = textOfItem(reply, 3);
    if (!id || !name || !artists || !album) {
        return std::nullopt;
    }
    if (name->empty()) {
        return std::nullopt;
    }

    const double durationValue = reply[4] ? reply[4]->doubleValue() : 0.0;
    const std::int64_t reportedDuration = truncatedOrZero(durationValue);
    const std::int64_t durationMs = reportedDuration > 0 ? reportedDuration : 0;

    const double positionMs = reply[5] ? reply[5]->doubleValue() * 1000.0 : 0.0;
    const std::int64_t position = truncatedOrZero(positionMs);
    const std::int64_t nonNegativePosition = position > 0 ? position : 0;
    const std::int64_t bound =
        reportedDuration > 0 ? reportedDuration : std::numeric_limits<std::int64_t>::max();
    const std::int64_t progressMs = nonNegativePosition < bound ? nonNegativePosition : bound;

    const bool isPlaying = reply[6] ? reply[6]->booleanValue() : false;

    std::string snapshotId =
        id->empty() ? "local:" + *artists + ":" + *album + ":" + *name : std::move(*id);

    std::optional<std::string> artUrl;
    if (reply.size() > kCoverItemIndex) {
        if (const std::optional<std::string> cover = textOfItem(reply, kCoverItemIndex)) {
            artUrl = coverAddressFrom(*cover);
        }
    }

    const std::int64_t receivedAt = truncatedOrZero(clock() * 1000.0);

    return PlaybackSnapshot{
        .id = std::move(snapshotId),
        .name = std::move(*name),
        .artists = std::move(*artists),
        .album = std::move(*album),
        .durationMs = durationMs,
        .progressMs = progressMs,
        .receivedAt = receivedAt,
        .isPlaying = isPlaying,
        .artUrl = std::move(artUrl),
    };
}

}  // namespace hummingtide

#include "playback/playback_change.h"

#include <limits>

namespace hummingtide {

namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// Saturating arithmetic: a confused player may report any 64-bit value, and an overflow must not
// turn a wild reading into a small difference.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? kMost : kLeast;
    }
    return sum;
}

std::int64_t saturatingDistance(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference) || difference == kLeast) {
        return kMost;
    }
    return difference < 0 ? -difference : difference;
}

std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? kMost : kLeast;
    }
    return difference;
}

std::int64_t impliedProgressMs(const PlaybackSnapshot& shown, std::int64_t at) {
    if (!shown.isPlaying) {
        return shown.progressMs;
    }
    return saturatingAdd(shown.progressMs, saturatingDifference(at, shown.receivedAt));
}

}  // namespace

bool pageWouldShowDifferently(const PlaybackReading& shownReading,
                              const PlaybackReading& nextReading) {
    const std::optional<PlaybackSnapshot>& shown = shownReading.value;
    const std::optional<PlaybackSnapshot>& next = nextReading.value;
    if (!shown && !next) {
        // By the name the page gets: a decision still to be made reads as a refusal there.
        return reasonName(shownReading.reason) != reasonName(nextReading.reason);
    }
    if (!shown || !next) {
        return true;
    }
    if (shown->id != next->id || shown->kind != next->kind || shown->name != next->name ||
        shown->artists != next->artists || shown->album != next->album ||
        shown->durationMs != next->durationMs || shown->artUrl != next->artUrl ||
        shown->isPlaying != next->isPlaying) {
        return true;
    }
    return saturatingDistance(next->progressMs, impliedProgressMs(*shown, next->receivedAt)) >
           kProgressToleranceMs;
}

}  // namespace hummingtide

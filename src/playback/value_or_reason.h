#pragma once

#include "playback/no_playback_reason.h"

#include <optional>
#include <utility>

namespace hummingtide {

// A value of the player's, or why there is none: the shape of both the player's answer to a
// reading (PlayerAnswer) and what a reading found (PlaybackReading). `kUnsaid` is the reason of
// one made without a value and without a reason.
template <typename Value, NoPlaybackReason kUnsaid>
struct ValueOrReason {
    std::optional<Value> value;
    NoPlaybackReason reason = kUnsaid;  // without a value only

    static ValueOrReason of(Value value) { return ValueOrReason{.value = std::move(value)}; }
    static ValueOrReason none(NoPlaybackReason why) {
        return ValueOrReason{.value = std::nullopt, .reason = why};
    }

    // The reason counts only where there is no value.
    friend bool operator==(const ValueOrReason& a, const ValueOrReason& b) {
        return a.value == b.value && (a.value || a.reason == b.reason);
    }
};

}  // namespace hummingtide

#pragma once

#include "platform/macos/automation_permission.h"
#include "playback/no_playback_reason.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hummingtide {

// What the macOS reading needs to know of Spotify's scripting interface, kept free of Apple's
// APIs so that it is tested on every platform.

constexpr std::uint32_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    for (const char c : code.substr(0, 4)) {
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

// The values of Spotify's "player state" property: the enumeration "ePlS" of the scripting
// dictionary Spotify publishes in its bundle (Spotify.app/Contents/Resources/Spotify.sdef).
inline constexpr std::uint32_t kSpotifyStopped = fourCharCode("kPSS");
inline constexpr std::uint32_t kSpotifyPlaying = fourCharCode("kPSP");
inline constexpr std::uint32_t kSpotifyPaused = fourCharCode("kPSp");

// The reading's seventh item, "player state is playing".
constexpr bool isPlayingState(std::uint32_t playerState) {
    return playerState == kSpotifyPlaying;
}

// Spotify posts its PlaybackStateChanged notification with the "Player State" "Stopped" as it
// quits or stops.
constexpr bool isStoppedAnnouncement(std::optional<std::string_view> playerState) {
    return playerState == std::optional<std::string_view>("Stopped");
}

// What AEDeterminePermissionToAutomateTarget answers (OSStatus values of Apple's AE headers).
inline constexpr std::int32_t kAutomationAllowed = 0;               // noErr
inline constexpr std::int32_t kAutomationRefused = -1743;           // errAEEventNotPermitted
inline constexpr std::int32_t kAutomationNeedsUserConsent = -1744;  // ...WouldRequireUserConsent

// Nothing for any other status (procNotFound when the process has gone, say): the system could
// not say.
constexpr std::optional<AutomationConsent> automationConsentOf(std::int32_t status) {
    switch (status) {
        case kAutomationAllowed:
            return AutomationConsent::allowed;
        case kAutomationRefused:
            return AutomationConsent::refused;
        case kAutomationNeedsUserConsent:
            return AutomationConsent::undecided;
        default:
            return std::nullopt;
    }
}

// What a failed Apple event of a reading says (OSStatus values of Apple's AE headers).
inline constexpr std::int32_t kAppleEventTimedOut = -1712;      // errAETimeout
inline constexpr std::int32_t kAppleEventNoSuchObject = -1728;  // errAENoSuchObject

// Why a reading whose event failed with `code` has no reply: the user refused (the refusal is
// kept), the event ran past the reading's budget, or there is no current track (Spotify answers
// a property of a track that is not there with "no such object"); anything else is unreadable.
constexpr NoPlaybackReason reasonOfFailedEvent(std::int32_t code) {
    switch (code) {
        case kAutomationRefused:
            return NoPlaybackReason::notAllowed;
        case kAppleEventTimedOut:
            return NoPlaybackReason::notAnswering;
        case kAppleEventNoSuchObject:
            return NoPlaybackReason::nothingLoaded;
        default:
            return NoPlaybackReason::unreadable;
    }
}

// The whole of one reading, however many events it takes.
inline constexpr std::chrono::milliseconds kReadingBudget{2'000};

// One reading's whole time budget, spent across its Apple events: each is given what is left, so a
// slow player cannot make a reading of several events last several budgets.
class ReadingBudget {
  public:
    using Clock = std::chrono::steady_clock;

    ReadingBudget(std::chrono::milliseconds budget, Clock::time_point start = Clock::now())
        : deadline_(start + budget) {}

    // What is left at `now`, in the ticks (1/60 s) an Apple event's time-out is given in; at least
    // one tick while anything is left, nothing once the budget is spent.
    std::optional<long> ticksLeft(Clock::time_point now = Clock::now()) const {
        if (now >= deadline_) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now);
        const long ticks = static_cast<long>(left.count() * 60 / 1'000'000);
        return ticks > 0 ? ticks : 1;
    }

  private:
    Clock::time_point deadline_;
};

}  // namespace hummingtide

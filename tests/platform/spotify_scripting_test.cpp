#include "platform/macos/spotify_scripting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// The codes as Spotify's scripting dictionary spells them; the values are what the scripting
// bridge hands over.
TEST(SpotifyScripting, OnlyThePlayingStateCountsAsPlaying) {
    EXPECT_EQ(kSpotifyStopped, 0x6b505353U);
    EXPECT_EQ(kSpotifyPlaying, 0x6b505350U);
    EXPECT_EQ(kSpotifyPaused, 0x6b505370U);
    EXPECT_TRUE(isPlayingState(kSpotifyPlaying));
    for (const std::uint32_t other : {kSpotifyStopped, kSpotifyPaused, 0U, fourCharCode("kPSF")}) {
        EXPECT_FALSE(isPlayingState(other)) << other;
    }
}

TEST(SpotifyScripting, OnlyStoppedIsTheStoppedAnnouncement) {
    EXPECT_TRUE(isStoppedAnnouncement("Stopped"));
    for (const std::optional<std::string_view> state :
         {std::optional<std::string_view>("Playing"), std::optional<std::string_view>("Paused"),
          std::optional<std::string_view>("stopped"), std::optional<std::string_view>(""),
          std::optional<std::string_view>()}) {
        EXPECT_FALSE(isStoppedAnnouncement(state)) << state.value_or("(none)");
    }
}

TEST(SpotifyScripting, WhatTheAutomationCheckAnswers) {
    EXPECT_EQ(automationConsentOf(0), AutomationConsent::allowed);
    EXPECT_EQ(automationConsentOf(-1743), AutomationConsent::refused);
    EXPECT_EQ(automationConsentOf(-1744), AutomationConsent::undecided);
    // procNotFound (the process has gone), paramErr: the system could not say.
    EXPECT_EQ(automationConsentOf(-600), std::nullopt);
    EXPECT_EQ(automationConsentOf(-50), std::nullopt);
}

TEST(SpotifyScripting, AFailedEventSaysWhyTheReadingHasNoReply) {
    struct Case {
        std::int32_t code;
        NoPlaybackReason reason;
    };
    const Case cases[] = {
        {-1743, NoPlaybackReason::notAllowed},     // errAEEventNotPermitted
        {-1712, NoPlaybackReason::notAnswering},   // errAETimeout
        {-1728, NoPlaybackReason::nothingLoaded},  // errAENoSuchObject: no current track
        {-1708, NoPlaybackReason::unreadable},     // errAEEventNotHandled
        {-600, NoPlaybackReason::unreadable},      // procNotFound
        {0, NoPlaybackReason::unreadable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reasonOfFailedEvent(c.code), c.reason) << c.code;
    }
}

TEST(ReadingBudget, EachEventGetsWhatIsLeftOfOneBudget) {
    const auto start = ReadingBudget::Clock::now();
    const ReadingBudget budget(2s, start);
    EXPECT_EQ(budget.ticksLeft(start), 120);
    EXPECT_EQ(budget.ticksLeft(start + 1500ms), 30);
    // Less than a tick left still gives the event a tick; nothing left gives it none.
    EXPECT_EQ(budget.ticksLeft(start + 2s - 1ms), 1);
    EXPECT_EQ(budget.ticksLeft(start + 2s), std::nullopt);
    EXPECT_EQ(budget.ticksLeft(start + 20s), std::nullopt);
}

}  // namespace
}  // namespace hummingtide::testing

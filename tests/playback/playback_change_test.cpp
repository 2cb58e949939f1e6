#include "playback/playback_change.h"
#include "support/playback_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace hummingtide::testing {
namespace {

PlaybackSnapshot shownTrack() {
    return aTrack();
}

struct ChangeCase {
    const char* name;
    std::function<void(PlaybackSnapshot&)> change;  // applied to a copy of the shown track
    bool showsDifferently;
};

class PageWouldShowDifferently : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PageWouldShowDifferently, ComparedWithTheShownTrack) {
    const PlaybackSnapshot shown = shownTrack();
    PlaybackSnapshot next = shown;
    GetParam().change(next);
    EXPECT_EQ(pageWouldShowDifferently(PlaybackReading::of(shown), PlaybackReading::of(next)),
              GetParam().showsDifferently);
}

constexpr std::int64_t kSecond = 1'000;

INSTANTIATE_TEST_SUITE_P(
    Fields, PageWouldShowDifferently,
    ::testing::Values(
        ChangeCase{"Same", [](PlaybackSnapshot&) {}, false},
        ChangeCase{"AnotherTrack", [](PlaybackSnapshot& s) { s.id = "spotify:track:2"; }, true},
        ChangeCase{"Title", [](PlaybackSnapshot& s) { s.name = "Other"; }, true},
        ChangeCase{"Kind", [](PlaybackSnapshot& s) { s.kind = PlaybackKind::ad; }, true},
        ChangeCase{"Artists", [](PlaybackSnapshot& s) { s.artists = "Other"; }, true},
        ChangeCase{"Album", [](PlaybackSnapshot& s) { s.album = "Other"; }, true},
        ChangeCase{"Duration", [](PlaybackSnapshot& s) { s.durationMs += 1; }, true},
        ChangeCase{"CoverGone", [](PlaybackSnapshot& s) { s.artUrl.reset(); }, true},
        ChangeCase{"Paused", [](PlaybackSnapshot& s) { s.isPlaying = false; }, true},
        // Playing moves the progress on with the clock: a later reading that kept pace is the
        // same, one that stayed behind or jumped ahead is a seek.
        ChangeCase{"KeptPace",
                   [](PlaybackSnapshot& s) {
                       s.receivedAt += 30 * kSecond;
                       s.progressMs += 30 * kSecond;
                   },
                   false},
        ChangeCase{"NearlyKeptPace",
                   [](PlaybackSnapshot& s) {
                       s.receivedAt += 30 * kSecond;
                       s.progressMs += 30 * kSecond - 1'500;
                   },
                   false},
        ChangeCase{"StoodStillWhilePlaying",
                   [](PlaybackSnapshot& s) { s.receivedAt += 2 * kSecond; }, true},
        ChangeCase{"SeekedBack",
                   [](PlaybackSnapshot& s) {
                       s.receivedAt += kSecond;
                       s.progressMs = 0;
                   },
                   true},
        ChangeCase{"SeekedAhead",
                   [](PlaybackSnapshot& s) {
                       s.receivedAt += kSecond;
                       s.progressMs += 1'501 + kSecond;
                   },
                   true},
        // Values a confused player may report must not wrap around into a small difference.
        ChangeCase{
            "ProgressAtTheEdgeOfTheRange",
            [](PlaybackSnapshot& s) { s.progressMs = std::numeric_limits<std::int64_t>::min(); },
            true},
        ChangeCase{
            "ClockAtTheEdgeOfTheRange",
            [](PlaybackSnapshot& s) { s.receivedAt = std::numeric_limits<std::int64_t>::max(); },
            true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(PageWouldShowDifferentlyWhilePaused, TheProgressStandsStill) {
    PlaybackSnapshot shown = shownTrack();
    shown.isPlaying = false;
    PlaybackSnapshot later = shown;
    later.receivedAt += 60 * kSecond;
    EXPECT_FALSE(pageWouldShowDifferently(PlaybackReading::of(shown), PlaybackReading::of(later)));
    later.progressMs += 2 * kSecond;
    EXPECT_TRUE(pageWouldShowDifferently(PlaybackReading::of(shown), PlaybackReading::of(later)));
}

TEST(PageWouldShowDifferentlyWithNoSnapshot, TheOtherSideHavingOneOrAnotherReasonCounts) {
    const auto none = [](NoPlaybackReason why) { return PlaybackReading::none(why); };
    const PlaybackReading track = PlaybackReading::of(shownTrack());
    EXPECT_FALSE(pageWouldShowDifferently(none(NoPlaybackReason::notRunning),
                                          none(NoPlaybackReason::notRunning)));
    EXPECT_TRUE(pageWouldShowDifferently(none(NoPlaybackReason::notRunning),
                                         none(NoPlaybackReason::nothingLoaded)));
    EXPECT_TRUE(pageWouldShowDifferently(none(NoPlaybackReason::notAnswering), track));
    EXPECT_TRUE(pageWouldShowDifferently(track, none(NoPlaybackReason::notAllowed)));
    // Both are "notAllowed" to the page.
    EXPECT_FALSE(pageWouldShowDifferently(none(NoPlaybackReason::notDecided),
                                          none(NoPlaybackReason::notAllowed)));
}

}  // namespace
}  // namespace hummingtide::testing

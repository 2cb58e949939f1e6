#include "platform/linux/mpris_reply.h"

#include "reply_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using Lines = std::vector<std::string>;
using Metadata = std::map<std::string, sdbus::Variant>;

TEST(SpotifyUriFromTrackIdTest, TurnsSpotifyObjectPathsIntoUrisAndDropsEverythingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/com/spotify/track/6eTGxxQxiTFE6LfZHC33Wm", "spotify:track:6eTGxxQxiTFE6LfZHC33Wm"},
        {"/com/spotify/episode/4rOoJ6Egrf8K2IrywzwOMk", "spotify:episode:4rOoJ6Egrf8K2IrywzwOMk"},
        {"/com/spotify/ad/0123", "spotify:ad:0123"},
        {"spotify:track:6eTGxxQxiTFE6LfZHC33Wm", "spotify:track:6eTGxxQxiTFE6LfZHC33Wm"},
        {"spotify:local:Sigur+R%C3%B3s:Takk...:Hopp%C3%ADpolla:268",
         "spotify:local:Sigur+R%C3%B3s:Takk...:Hopp%C3%ADpolla:268"},
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack", ""},
        {"/com/spotify/track", ""},
        {"/com/spotify/track/", ""},
        {"/com/spotify//abc", ""},
        {"/com/spotify/track/abc/def", ""},
        {"/com/spotifyx/track/abc", ""},
        {"https://open.spotify.com/track/abc", ""},
        {"", ""},
    };
    for (const auto& [trackId, expected] : cases) {
        EXPECT_EQ(spotifyUriFromTrackId(trackId), expected) << trackId;
    }
}

Metadata fullMetadata() {
    return {{"mpris:trackid", sdbus::Variant(sdbus::ObjectPath("/com/spotify/track/abc"))},
            {"xesam:title", sdbus::Variant(std::string("Title"))},
            {"xesam:artist", sdbus::Variant(std::vector<std::string>{"A"})},
            {"xesam:album", sdbus::Variant(std::string("Album"))},
            {"mpris:length", sdbus::Variant(std::uint64_t{1'000'000})}};
}

// Properties that the stand-in player always serves; their absence is checked here directly.
TEST(MprisReplyTest, MissingPlayerPropertiesLeaveTheirItemsMissing) {
    const MprisProperties onlyMetadata = {{"Metadata", sdbus::Variant(fullMetadata())}};
    EXPECT_EQ(describe(replyFromMprisProperties(onlyMetadata)),
              (Lines{"text spotify:track:abc", "text Title", "text A", "text Album", "number 1000",
                     "missing", "missing", "missing"}));
}

// Numbers are taken in any numeric D-Bus type (checked on the wire with the stand-in player), but
// not from texts or flags.
TEST(MprisReplyTest, PropertiesOfUnexpectedTypesCountAsMissing) {
    Metadata metadata = fullMetadata();
    metadata["mpris:length"] = sdbus::Variant(std::string("1000000"));
    const MprisProperties properties = {
        {"Metadata", sdbus::Variant(metadata)},
        {"Position", sdbus::Variant(true)},
        {"PlaybackStatus", sdbus::Variant(std::int32_t{1})},
    };
    EXPECT_EQ(describe(replyFromMprisProperties(properties)),
              (Lines{"text spotify:track:abc", "text Title", "text A", "text Album", "missing",
                     "missing", "missing", "missing"}));
}

// The address is passed on as given, whatever it is; the reply mapping decides what a page gets.
TEST(MprisReplyTest, CoverAddressIsTheEighthItemAsGiven) {
    const std::vector<std::pair<sdbus::Variant, std::string>> cases = {
        {sdbus::Variant(std::string("https://i.scdn.co/image/ab67616d0000b273")),
         "text https://i.scdn.co/image/ab67616d0000b273"},
        {sdbus::Variant(std::string("file:///tmp/cover.png")), "text file:///tmp/cover.png"},
        {sdbus::Variant(std::string()), "text "},
        {sdbus::Variant(std::int32_t{1}), "missing"},
    };
    for (const auto& [artUrl, expected] : cases) {
        Metadata metadata = fullMetadata();
        metadata["mpris:artUrl"] = artUrl;
        const PlayerReply reply =
            replyFromMprisProperties({{"Metadata", sdbus::Variant(metadata)}});
        ASSERT_EQ(reply.size(), 8u) << expected;
        EXPECT_EQ(describe(reply).back(), expected);
    }
}

TEST(MprisReplyTest, NoUsableMetadataIsTheEmptyReply) {
    EXPECT_TRUE(replyFromMprisProperties({}).empty());
    EXPECT_TRUE(
        replyFromMprisProperties({{"Metadata", sdbus::Variant(std::string("x"))},
                                  {"PlaybackStatus", sdbus::Variant(std::string("Playing"))}})
            .empty());
    EXPECT_TRUE(replyFromMprisProperties({{"Metadata", sdbus::Variant(Metadata{})}}).empty());
}

}  // namespace
}  // namespace hummingtide::testing

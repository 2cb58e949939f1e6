#include "platform/linux/mpris_reply.h"

#include "platform/linux/sdbus_compat.h"
#include "playback/reply_mapping.h"
#include "reply_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#if HUMMINGTIDE_SDBUS_MAJOR < 2
namespace sdbus {
// A message with no bus beneath it. sdbus-c++ 1.x exports it but declares it only in its own
// sources; 2.x declares it in Message.h.
PlainMessage createPlainMessage();
}  // namespace sdbus
#endif

namespace hummingtide::testing {
namespace {

using Lines = std::vector<std::string>;
using Metadata = std::map<std::string, sdbus::Variant>;
using MprisProperties = std::map<std::string, sdbus::Variant>;

// Writes an answer with `write`, then reads it from the start as a reading does.
template <typename Write>
std::optional<PlayerReply> replyFromAnswer(Write write) {
    sdbus::PlainMessage answer = sdbus::createPlainMessage();
    write(answer);
    answer.seal();
    answer.rewind(true);
    return replyFromGetAllAnswer(answer);
}

// The answer a player gives: the properties as one a{sv}.
PlayerReply replyFromMprisProperties(const MprisProperties& properties) {
    std::optional<PlayerReply> reply =
        replyFromAnswer([&](sdbus::Message& answer) { answer << properties; });
    EXPECT_TRUE(reply.has_value()) << "an a{sv} answer was not read";
    return reply.value_or(PlayerReply{});
}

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
        ASSERT_EQ(describe(reply).size(), 8u) << expected;
        EXPECT_EQ(describe(reply).back(), expected);
    }
}

// Real players answer with many more properties than a reading uses, some of them containers
// (Spotify's metadata holds xesam:albumArtist as an array, others send structs and nested
// dictionaries); each is passed over, before and after the ones that are read.
TEST(MprisReplyTest, ValuesNotReadOfAnyShapeArePassedOver) {
    using Entry = sdbus::Struct<std::string, std::int32_t>;
    Metadata metadata = fullMetadata();
    metadata["xesam:albumArtist"] = sdbus::Variant(std::vector<std::string>{"B", "C"});
    metadata["xesam:autoRating"] = sdbus::Variant(0.5);
    metadata["xesam:trackNumber"] = sdbus::Variant(std::int32_t{3});
    metadata["a:nested"] = sdbus::Variant(Metadata{{"inner", sdbus::Variant(Metadata{})}});
    metadata["a:structs"] = sdbus::Variant(std::vector<Entry>{Entry("x", 1), Entry("y", 2)});
    metadata["zz:last"] = sdbus::Variant(std::string("after every key that is read"));
    const MprisProperties properties = {
        {"CanGoNext", sdbus::Variant(true)},
        {"LoopStatus", sdbus::Variant(std::string("None"))},
        {"MaximumRate", sdbus::Variant(1.0)},
        {"Metadata", sdbus::Variant(metadata)},
        {"PlaybackStatus", sdbus::Variant(std::string("Playing"))},
        {"Position", sdbus::Variant(std::int64_t{2'500'000})},
        {"Shuffle", sdbus::Variant(false)},
        {"Volume", sdbus::Variant(0.75)},
        {"a:ListOfDicts", sdbus::Variant(std::vector<Metadata>{metadata, {}})},
    };
    EXPECT_EQ(describe(replyFromMprisProperties(properties)),
              (Lines{"text spotify:track:abc", "text Title", "text A", "text Album", "number 1000",
                     "number 2.5", "flag true", "missing"}));
}

// As in a map, the first entry of a key is the one taken, whatever its type.
TEST(MprisReplyTest, AKeyGivenTwiceCountsOnce) {
    const std::optional<PlayerReply> reply = replyFromAnswer([](sdbus::Message& answer) {
        const auto entry = [&answer](const std::string& key, const sdbus::Variant& value) {
            answer.openDictEntry("sv");
            answer << key << value;
            answer.closeDictEntry();
        };
        answer.openContainer("{sv}");
        entry("Position", sdbus::Variant(std::string("not a number")));
        entry("Metadata", sdbus::Variant(fullMetadata()));
        entry("Position", sdbus::Variant(std::int64_t{1'000'000}));
        entry("PlaybackStatus", sdbus::Variant(std::string("Paused")));
        entry("PlaybackStatus", sdbus::Variant(std::string("Playing")));
        entry("Metadata", sdbus::Variant(Metadata{}));
        answer.closeContainer();
    });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(describe(*reply),
              (Lines{"text spotify:track:abc", "text Title", "text A", "text Album", "number 1000",
                     "missing", "flag false", "missing"}));
}

// A player that answers GetAll with something else gives no reading, rather than an empty one
// that would say it has no track.
TEST(MprisReplyTest, AnAnswerThatIsNotADictionaryOfVariantsIsNoReading) {
    const std::vector<std::tuple<std::string, std::function<void(sdbus::Message&)>>> cases = {
        {"nothing", [](sdbus::Message&) {}},
        {"a string", [](sdbus::Message& answer) { answer << std::string("Metadata"); }},
        {"a{ss}",
         [](sdbus::Message& answer) {
             answer << std::map<std::string, std::string>{{"PlaybackStatus", "Playing"}};
         }},
        {"a variant", [](sdbus::Message& answer) { answer << sdbus::Variant(MprisProperties{}); }},
    };
    for (const auto& [what, write] : cases) {
        EXPECT_FALSE(replyFromAnswer(write).has_value()) << what;
    }
}

// Position in the D-Bus type `type`; a text holds the number's digits.
sdbus::Variant positionOfType(char type, std::int64_t microseconds) {
    switch (type) {
        case 'i':
            return sdbus::Variant(static_cast<std::int32_t>(microseconds));
        case 'u':
            return sdbus::Variant(static_cast<std::uint32_t>(microseconds));
        case 't':
            return sdbus::Variant(static_cast<std::uint64_t>(microseconds));
        case 'n':
            return sdbus::Variant(static_cast<std::int16_t>(microseconds));
        case 'q':
            return sdbus::Variant(static_cast<std::uint16_t>(microseconds));
        case 'y':
            return sdbus::Variant(static_cast<std::uint8_t>(microseconds));
        case 'd':
            return sdbus::Variant(static_cast<double>(microseconds));
        case 's':
            return sdbus::Variant(std::to_string(microseconds));
        default:
            return sdbus::Variant(microseconds);
    }
}

// MPRIS asks for 64-bit integers, but players send Position and mpris:length in whatever numeric
// type they like (Spotify has sent Position as 'i'). Every one is read and truncated alike; a text
// is no number.
TEST(MprisReplyTest, ReadsLengthAndPositionInEveryNumericTypeAndTruncatesAlike) {
    struct NumberCase {
        char positionType;
        std::int64_t positionUs;
        sdbus::Variant length;
        std::string lengthItem;
        std::string positionItem;
        std::int64_t durationMs;
        std::int64_t progressMs;
    };
    const std::vector<NumberCase> cases = {
        {'x', 1'500'000, sdbus::Variant(std::int64_t{268'360'000}), "number 268360", "number 1.5",
         268'360, 1'500},
        {'i', 1'500'000, sdbus::Variant(std::uint64_t{268'360'000}), "number 268360", "number 1.5",
         268'360, 1'500},
        {'u', 3'000'000'000, sdbus::Variant(std::uint32_t{4'000'000'000}), "number 4000000",
         "number 3000", 4'000'000, 3'000'000},
        {'t', 1'234'567, sdbus::Variant(std::int32_t{2'000'000'000}), "number 2000000",
         "number 1.234567", 2'000'000, 1'234},
        {'n', -1'000, sdbus::Variant(std::int16_t{30'000}), "number 30", "number -0.001", 30, 0},
        {'q', 65'535, sdbus::Variant(std::uint16_t{65'535}), "number 65.535", "number 0.065535", 65,
         65},
        {'y', 255, sdbus::Variant(std::uint8_t{200}), "number 0.2", "number 0.000255", 0, 0},
        {'d', 2'999'999, sdbus::Variant(268'360'999.9), "number 268360.9999", "number 2.999999",
         268'360, 2'999},
        {'s', 1'500'000, sdbus::Variant(std::string("268360000")), "missing", "missing", 0, 0},
    };
    for (const NumberCase& c : cases) {
        const std::string description = std::string("Position as '") + c.positionType +
                                        "', mpris:length as '" + c.length.peekValueType() + "'";
        Metadata metadata = fullMetadata();
        metadata["mpris:length"] = c.length;
        const PlayerReply reply =
            replyFromMprisProperties({{"Metadata", sdbus::Variant(metadata)},
                                      {"Position", positionOfType(c.positionType, c.positionUs)}});
        const Lines lines = describe(reply);
        ASSERT_EQ(lines.size(), 8u) << description;
        EXPECT_EQ(lines[4], c.lengthItem) << description;
        EXPECT_EQ(lines[5], c.positionItem) << description;
        const std::optional<PlaybackSnapshot> snapshot =
            readingFromAnswer(PlayerAnswer::of(reply), [] { return 0.0; }).value;
        ASSERT_TRUE(snapshot) << description;
        EXPECT_EQ(snapshot->durationMs, c.durationMs) << description;
        EXPECT_EQ(snapshot->progressMs, c.progressMs) << description;
    }
}

TEST(MprisReplyTest, NoUsableMetadataIsTheEmptyReply) {
    EXPECT_EQ(replyFromMprisProperties({}), PlayerReply{});
    EXPECT_EQ(
        replyFromMprisProperties({{"Metadata", sdbus::Variant(std::string("x"))},
                                  {"PlaybackStatus", sdbus::Variant(std::string("Playing"))}}),
        PlayerReply{});
    EXPECT_EQ(replyFromMprisProperties({{"Metadata", sdbus::Variant(Metadata{})}}), PlayerReply{});
}

}  // namespace
}  // namespace hummingtide::testing

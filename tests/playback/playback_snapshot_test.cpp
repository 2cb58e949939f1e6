#include "playback/playback_snapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

const PlaybackSnapshot kSnapshot{.id = "spotify:track:6eTGxxQxiTFE6LfZHC33Wm",
                                 .name = "Hoppípolla",
                                 .artists = "Sigur Rós",
                                 .album = "Takk...",
                                 .durationMs = 268'360,
                                 .progressMs = 1'500,
                                 .receivedAt = 1'765'432'109'876,
                                 .isPlaying = false,
                                 .artUrl = std::nullopt,
                                 .kind = PlaybackKind::track};

// The members pages have always read keep their place; the kind comes last.
TEST(PlaybackSnapshotTest, DictionaryHasExactlyTheElevenKeysInTheirOrder) {
    const PayloadDictionary dictionary = kSnapshot.toDictionary();
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "artists", "album", "durationMs",
                                              "explicit", "progressMs", "receivedAt", "isPlaying",
                                              "artUrl", "kind"}));
}

TEST(PlaybackSnapshotTest, WritesEachMemberWithItsJsonKind) {
    const std::string text = kSnapshot.toDictionary().dump();
    const nlohmann::json parsed = nlohmann::json::parse(text);

    EXPECT_TRUE(parsed.at("explicit").is_null());
    EXPECT_TRUE(parsed.at("artUrl").is_null());
    EXPECT_TRUE(parsed.at("isPlaying").is_boolean());
    EXPECT_NE(text.find("\"isPlaying\":false"), std::string::npos) << text;
    EXPECT_TRUE(parsed.at("durationMs").is_number_integer());
    EXPECT_EQ(parsed.at("durationMs").get<std::int64_t>(), 268'360);
    EXPECT_EQ(parsed.at("progressMs").get<std::int64_t>(), 1'500);
    // A present-day time stamp needs more than 32 bits and must come out whole, not as 1.7e12.
    EXPECT_NE(text.find("\"receivedAt\":1765432109876"), std::string::npos) << text;
    EXPECT_EQ(parsed.at("receivedAt").get<std::int64_t>(), 1'765'432'109'876);
}

TEST(PlaybackSnapshotTest, CoverAddressIsAStringWhenThereIsOneAndExplicitStaysNull) {
    PlaybackSnapshot snapshot = kSnapshot;
    snapshot.artUrl = "https://i.scdn.co/image/ab67616d0000b273";
    const std::string text = snapshot.toDictionary().dump();
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed.at("artUrl"), "https://i.scdn.co/image/ab67616d0000b273");
    EXPECT_TRUE(parsed.at("explicit").is_null());
    EXPECT_EQ(parsed.size(), 11u);
    // Slashes are not escaped: the address reads in the answer as the player gave it.
    EXPECT_NE(text.find(R"("artUrl":"https://i.scdn.co/image/ab67616d0000b273")"),
              std::string::npos)
        << text;
}

TEST(PlaybackSnapshotTest, TextsComeThroughUnchanged) {
    PlaybackSnapshot snapshot = kSnapshot;
    snapshot.artists = "";
    snapshot.album = "";
    snapshot.name = "Quote \" backslash \\ tab \t and Ros\xC3\xB3 \xF0\x9F\x8E\xB5";
    const nlohmann::json parsed = nlohmann::json::parse(snapshot.toDictionary().dump());

    EXPECT_EQ(parsed.at("name").get<std::string>(), snapshot.name);
    EXPECT_TRUE(parsed.at("artists").is_string());
    EXPECT_EQ(parsed.at("artists").get<std::string>(), "");
    EXPECT_EQ(parsed.at("album").get<std::string>(), "");
    EXPECT_EQ(nlohmann::json::parse(kSnapshot.toDictionary().dump()).at("artists"), "Sigur Rós");
}

TEST(PlaybackSnapshotTest, ZeroDurationWithProgressIsWrittenAsIs) {
    PlaybackSnapshot snapshot = kSnapshot;
    snapshot.durationMs = 0;
    snapshot.progressMs = 250;
    snapshot.isPlaying = true;
    const PayloadDictionary dictionary = snapshot.toDictionary();
    EXPECT_EQ(dictionary.at("durationMs"), 0);
    EXPECT_EQ(dictionary.at("progressMs"), 250);
    EXPECT_EQ(dictionary.at("isPlaying"), true);
}

TEST(PlaybackSnapshotTest, TheKindComesFromTheIdentifier) {
    struct Case {
        const char* id;
        PlaybackKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"spotify:track:6eTGxxQxiTFE6LfZHC33Wm", PlaybackKind::track, "track"},
        {"spotify:episode:512ojhOuo1ktJprKbVcKyQ", PlaybackKind::episode, "episode"},
        {"spotify:ad:000000012c603a6600000020316a17a1", PlaybackKind::ad, "ad"},
        {"spotify:local:Me:Demo:Song:200", PlaybackKind::local, "local"},
        {"local:Me:Demo:Song", PlaybackKind::local, "local"},
        {"spotify:show:1", PlaybackKind::other, "other"},
        {"Spotify:Track:1", PlaybackKind::other, "other"},
        {"", PlaybackKind::other, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(kindOfIdentifier(c.id), c.kind);
        PlaybackSnapshot snapshot = kSnapshot;
        snapshot.kind = c.kind;
        EXPECT_EQ(snapshot.toDictionary().at("kind"), c.name);
    }
}

TEST(PlaybackSnapshotTest, TwoDictionariesOfOneSnapshotAreEqual) {
    EXPECT_EQ(kSnapshot.toDictionary(), kSnapshot.toDictionary());
    EXPECT_EQ(kSnapshot.toDictionary().dump(), kSnapshot.toDictionary().dump());
}

}  // namespace
}  // namespace hummingtide::testing

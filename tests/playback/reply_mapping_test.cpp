/*
 * Runs player replies through readingFromAnswer and compares the outcome with a snapshot written
 * out by hand. The parameterized suites share one test body: a case carries a reply, the snapshot
 * expected or none, and the clock to use. Apart from the empty reply, cases start from kBase and
 * kBaseSnapshot, or from track and snapshot with chosen numbers, and change just the fields under
 * test, so a mismatch points at one rule. The plain tests at the end cover what the shared body
 * does not look at: the reason given when there is no snapshot, and how often the clock is read.
 */
#include "playback/reply_mapping.h"
#include "support/playback_values.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace hummingtide::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kClock = 1'700'000'000.5;  // exactly representable: receivedAt 1700000000500

// Fills in every field but the cover, because a reply lacking one of its texts gives no snapshot
// at all. The units differ: the duration is in milliseconds, the position in seconds.
PlayerReply track(double durationMs, double positionSeconds) {
    return PlayerReply{.trackId = "spotify:track:4uLU6hMCjMI75M1A2tKUQC",
                       .name = "Song",
                       .artists = "Artist",
                       .album = "Album",
                       .durationMs = durationMs,
                       .positionSeconds = positionSeconds,
                       .playing = true,
                       .artUrl = std::nullopt};
}

// The fields not set here, such as name, artists, album and kind, come from aTrack(). Cases
// compare whole snapshots, so aTrack() has to agree with the literals in track(), or the cases
// built on both fail together. receivedAt is kClock times 1000.
PlaybackSnapshot snapshot(std::int64_t durationMs, std::int64_t progressMs) {
    return with(aTrack(), [&](PlaybackSnapshot& s) {
        s.id = "spotify:track:4uLU6hMCjMI75M1A2tKUQC";
        s.durationMs = durationMs;
        s.progressMs = progressMs;
        s.receivedAt = 1'700'000'000'500;
        s.artUrl = std::nullopt;
    });
}

// The snapshot the mapping makes of `reply`, or none.
std::optional<PlaybackSnapshot> snapshotFromReply(const PlayerReply& reply,
                                                  const WallClock& clock) {
    // Keeps the value and drops the reason that a reading also carries;
    // EveryAnswerWithoutASnapshotSaysWhy checks that one.
    return readingFromAnswer(PlayerAnswer::of(reply), clock).value;
}

// The description also becomes part of the test's name, so two cases of one suite must still
// differ once caseName has replaced their punctuation. The clock stands last and has a default, so
// that a case names it only when time is what it tests.
struct MappingCase {
    const char* description;
    PlayerReply reply;
    // Empty when the reply must give no snapshot at all, which is different from a snapshot with
    // empty texts.
    std::optional<PlaybackSnapshot> expected;
    double clock = kClock;
};

// Keeps test listings readable: a case is shown by its description, not its bytes.
void PrintTo(const MappingCase& c, std::ostream* out) {
    *out << c.description;
}

class ReplyMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ReplyMappingTest, MapsTheReplyAsTheReadingPrescribes) {
    const MappingCase& c = GetParam();
    const WallClock clock = [&c] { return c.clock; };
    EXPECT_EQ(snapshotFromReply(c.reply, clock), c.expected) << c.description;
}

// Test names from the descriptions: letters and digits kept, everything else an underscore.
std::string caseName(const ::testing::TestParamInfo<MappingCase>& info) {
    // gtest takes only letters, digits and underscores in such a name, and wants it non-empty and
    // unique within its suite.
    std::string name;
    for (const char* c = info.param.description; *c != '\0'; ++c) {
        // The cast matters for bytes beyond ASCII: where char is signed they are negative, and
        // std::isalnum is undefined for negative values other than EOF.
        const bool keep = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        // A run of other characters becomes one underscore, and none is written at the start.
        // "empty reply: nothing loaded" becomes empty_reply_nothing_loaded, and "-5 gives 0 and no
        // bound" becomes 5_gives_0_and_no_bound. The minus sign is lost, so a case for 5 with the
        // same wording would clash with it.
        if (keep || (!name.empty() && name.back() != '_')) {
            name += keep ? *c : '_';
        }
    }
    // Punctuation at the end of a description leaves an underscore behind, which is taken off
    // here. The test for an empty name comes first because back() must not be called on an empty
    // string.
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// 12.5 s lies well inside the 200 s of the track, so the expected 12,500 ms is a plain conversion,
// and suites that vary other fields are not touched by the cut to the duration.
const PlayerReply kBase = track(200'000.0, 12.5);
const PlaybackSnapshot kBaseSnapshot = snapshot(200'000, 12'500);

// A cover address as Spotify sends it.
constexpr const char* kCover = "https://i.scdn.co/image/ab67616d0000b2738863bc11d2aa12b54f5aeb36";

// Takes an optional so that a cover left out and an empty one can be told apart in the reply,
// although both must end as null.
PlayerReply withCover(std::optional<std::string> cover) {
    return with(kBase, [&cover](PlayerReply& r) { r.artUrl = cover; });
}

// Used where the cover survives. A refused cover is expected to give kBaseSnapshot itself: it
// costs the picture, never the rest of the snapshot.
PlaybackSnapshot withArtUrl(std::string artUrl) {
    return with(kBaseSnapshot, [&artUrl](PlaybackSnapshot& s) { s.artUrl = artUrl; });
}

// A well-formed https address of exactly `length` bytes.
std::string coverOfLength(std::size_t length) {
    std::string address = "https://i.scdn.co/image/";
    // The prefix is 24 bytes, so a length of 2048 adds 2024 letters. A length below 24 would cut
    // into the prefix and no longer give a well-formed address.
    address.resize(length, 'a');
    return address;
}

// A reply with no field set counts as nothing loaded, while one that lacks only some texts counts
// as unreadable. Both give no snapshot, so the difference shows only in the reason test further
// down.
INSTANTIATE_TEST_SUITE_P(
    WholeReply, ReplyMappingTest,
    ::testing::Values(MappingCase{"empty reply: nothing loaded", PlayerReply{}, std::nullopt},
                      MappingCase{"a track", kBase, kBaseSnapshot},
                      MappingCase{"a track with its cover", withCover(kCover), withArtUrl(kCover)}),
    caseName);

// Only an https address that a page may load becomes artUrl; everything else is null.
INSTANTIATE_TEST_SUITE_P(
    CoverAddress, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"https kept", withCover((kCover)), withArtUrl(kCover)},
        MappingCase{"scheme in capitals written in lower case, the rest kept",
                    withCover(("HTTPS://I.SCDN.CO/image/AB67")),
                    withArtUrl("https://I.SCDN.CO/image/AB67")},
        MappingCase{"port, escapes, query and fragment kept",
                    withCover(("https://img.example:8443/c%C3%B3ver.jpg?s=640&v=2#f")),
                    withArtUrl("https://img.example:8443/c%C3%B3ver.jpg?s=640&v=2#f")},
        MappingCase{"IPv6 host kept", withCover(("https://[2001:db8::1]/cover.png")),
                    withArtUrl("https://[2001:db8::1]/cover.png")},
        MappingCase{"2048 bytes kept", withCover((coverOfLength(2048))),
                    withArtUrl(coverOfLength(2048))},
        MappingCase{"2049 bytes is null", withCover((coverOfLength(2049))), kBaseSnapshot},
        MappingCase{"huge is null", withCover((coverOfLength(1 << 20))), kBaseSnapshot},
        MappingCase{"file URL is null", withCover(("file:///home/me/Music/cover.jpg")),
                    kBaseSnapshot},
        MappingCase{"data URL is null", withCover(("data:image/png;base64,iVBORw0KGgo=")),
                    kBaseSnapshot},
        MappingCase{"http is null", withCover(("http://i.scdn.co/image/ab67")), kBaseSnapshot},
        MappingCase{"javascript is null", withCover(("javascript:alert(1)")), kBaseSnapshot},
        MappingCase{"Spotify image URI is null", withCover(("spotify:image:ab67")), kBaseSnapshot},
        MappingCase{"relative path is null", withCover(("/image/ab67.jpg")), kBaseSnapshot},
        MappingCase{"scheme-relative is null", withCover(("//i.scdn.co/image/ab67")),
                    kBaseSnapshot},
        MappingCase{"empty is null", withCover(("")), kBaseSnapshot},
        MappingCase{"scheme alone is null", withCover(("https://")), kBaseSnapshot},
        MappingCase{"no host is null", withCover(("https:///image/ab67")), kBaseSnapshot},
        MappingCase{"port without host is null", withCover(("https://:443/ab67")), kBaseSnapshot},
        MappingCase{"user without host is null", withCover(("https://me@/ab67")), kBaseSnapshot},
        MappingCase{"port not a number is null", withCover(("https://i.scdn.co:x/ab67")),
                    kBaseSnapshot},
        MappingCase{"leading space is null", withCover((" https://i.scdn.co/image/ab67")),
                    kBaseSnapshot},
        MappingCase{"space inside is null", withCover(("https://i.scdn.co/image/a b")),
                    kBaseSnapshot},
        MappingCase{"markup is null", withCover(("https://x.example/\"><img src=x>")),
                    kBaseSnapshot},
        MappingCase{"broken escape is null", withCover(("https://i.scdn.co/image/%4")),
                    kBaseSnapshot},
        MappingCase{"escape of non-hex digits is null", withCover(("https://i.scdn.co/image/%zz")),
                    kBaseSnapshot},
        MappingCase{"text beyond ASCII is null",
                    withCover(("https://i.scdn.co/image/c\xC3\xB3ver")), kBaseSnapshot},
        MappingCase{"absent is null", withCover(std::nullopt), kBaseSnapshot}),
    caseName);

// Missing and empty are different here. A track lacking its id, name, artists or album gives no
// snapshot, whereas empty artists and an empty album are passed on as they are. An empty name
// still means no snapshot, and an empty id is replaced by one built from the other texts.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"empty name", with(kBase, [](PlayerReply& r) { r.name = ""; }), std::nullopt},
        MappingCase{"id missing", with(kBase, [](PlayerReply& r) { r.trackId.reset(); }),
                    std::nullopt},
        MappingCase{"name missing", with(kBase, [](PlayerReply& r) { r.name.reset(); }),
                    std::nullopt},
        MappingCase{"artists missing", with(kBase, [](PlayerReply& r) { r.artists.reset(); }),
                    std::nullopt},
        MappingCase{"album missing", with(kBase, [](PlayerReply& r) { r.album.reset(); }),
                    std::nullopt},
        MappingCase{"empty id: local identifier",
                    with(kBase, [](PlayerReply& r) { r.trackId = ""; }),
                    with(kBaseSnapshot,
                         [](PlaybackSnapshot& s) {
                             // Built as "local:", then artists, album and name in that order,
                             // joined by colons.
                             s.id = "local:Artist:Album:Song";
                             s.kind = PlaybackKind::local;
                         })},
        MappingCase{"empty id, artists and album",
                    with(kBase,
                         [](PlayerReply& r) {
                             r.trackId = "";
                             r.artists = "";
                             r.album = "";
                         }),
                    with(kBaseSnapshot,
                         [](PlaybackSnapshot& s) {
                             // Empty parts keep their colons, so the name always stands after the
                             // third one when artists and album are empty.
                             s.id = "local:::Song";
                             s.artists = "";
                             s.album = "";
                             s.kind = PlaybackKind::local;
                         })},
        MappingCase{"colons in the parts of a local identifier are kept",
                    with(kBase,
                         [](PlayerReply& r) {
                             r.trackId = "";
                             r.artists = "A:B";
                         }),
                    with(kBaseSnapshot,
                         [](PlaybackSnapshot& s) {
                             // The parts are not escaped: artists "A:B" with album "Album" gives
                             // the same text as artists "A" with album "B:Album". The identifier
                             // therefore cannot be split back into its parts.
                             s.id = "local:A:B:Album:Song";
                             s.artists = "A:B";
                             s.kind = PlaybackKind::local;
                         })},
        MappingCase{"a non-empty id is taken unchanged",
                    with(kBase, [](PlayerReply& r) { r.trackId = " x:y "; }),
                    with(kBaseSnapshot,
                         [](PlaybackSnapshot& s) {
                             // Not even the spaces around it are trimmed. The text matches no
                             // known prefix, so the kind becomes other, while the snapshot is
                             // still given.
                             s.id = " x:y ";
                             s.kind = PlaybackKind::other;
                         })}),
    caseName);

// A duration of 0 in the snapshot stands for an unknown length and puts no bound on the position,
// which is why 300 s stays 300,000 ms when the duration is missing. The range cases lie on either
// side of 2^63, about 9.223e18: converting a double beyond it to a 64-bit integer is undefined, so
// the value has to be checked before the conversion. 9.2e18 is exactly representable as a double,
// so the expected integer can be compared digit for digit.
INSTANTIATE_TEST_SUITE_P(
    Duration, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"200.7 is cut to 200", track(200.7, 0.1), snapshot(200, 100)},
        MappingCase{"0.9 gives 0 and no bound", track(0.9, 0.1), snapshot(0, 100)},
        MappingCase{"0", track(0, 0.1), snapshot(0, 100)},
        MappingCase{"-5 gives 0 and no bound", track(-5, 0.1), snapshot(0, 100)},
        MappingCase{"missing gives 0 and no bound",
                    with(track(0, 300.0), [](PlayerReply& r) { r.durationMs.reset(); }),
                    snapshot(0, 300'000)},
        MappingCase{"largest that fits", track(9.2e18, 1.0),
                    snapshot(9'200'000'000'000'000'000, 1000)},
        MappingCase{"beyond 64 bits counts as 0", track(9.3e18, 1.0), snapshot(0, 1000)},
        MappingCase{"NaN counts as 0", track(kNaN, 1.0), snapshot(0, 1000)},
        MappingCase{"infinite counts as 0", track(kInfinity, 1.0), snapshot(0, 1000)},
        MappingCase{"minus infinite counts as 0", track(-kInfinity, 1.0), snapshot(0, 1000)}),
    caseName);

// The position is turned into milliseconds, truncated, and then held between 0 and a known
// duration: 0.25 s is 250 ms and is cut to 200, 0.1999 s is 199.9 ms and becomes 199. Infinity
// must be caught before the cut, or it would come out as 200 instead of 0. The range check has to
// follow the multiplication: 1e17 would fit in 64 bits, but 1e17 s is 1e20 ms and does not. That
// case uses duration 0 so that no bound hides the result.
INSTANTIATE_TEST_SUITE_P(
    Position, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"0.25 s against 200 ms is cut to the duration", track(200, 0.25),
                    snapshot(200, 200)},
        MappingCase{"0.2 s against 200 ms", track(200, 0.2), snapshot(200, 200)},
        MappingCase{"0.1999 s truncates to 199", track(200, 0.1999), snapshot(200, 199)},
        MappingCase{"0.25 s against duration 0 has no bound", track(0, 0.25), snapshot(0, 250)},
        MappingCase{"-0.5 s gives 0", track(200, -0.5), snapshot(200, 0)},
        MappingCase{"missing gives 0",
                    with(track(200, 0.1), [](PlayerReply& r) { r.positionSeconds.reset(); }),
                    snapshot(200, 0)},
        MappingCase{"NaN counts as 0", track(200, kNaN), snapshot(200, 0)},
        MappingCase{"infinite counts as 0, not as the bound", track(200, kInfinity),
                    snapshot(200, 0)},
        MappingCase{"beyond 64 bits once in milliseconds counts as 0", track(0, 1e17),
                    snapshot(0, 0)}),
    caseName);

// A clock that gives no usable number only sets receivedAt to 0; the snapshot is still made.
// 1,700,000,000.9995 s is 999.5 ms past the second and must give 999, where rounding could carry
// into the next second.
INSTANTIATE_TEST_SUITE_P(
    PlayingAndClock, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"playing missing is not playing",
                    with(kBase, [](PlayerReply& r) { r.playing.reset(); }),
                    with(kBaseSnapshot, [](PlaybackSnapshot& s) { s.isPlaying = false; })},
        MappingCase{"playing false", with(kBase, [](PlayerReply& r) { r.playing = false; }),
                    with(kBaseSnapshot, [](PlaybackSnapshot& s) { s.isPlaying = false; })},
        MappingCase{
            "clock is truncated to milliseconds", kBase,
            with(kBaseSnapshot, [](PlaybackSnapshot& s) { s.receivedAt = 1'700'000'000'999; }),
            1'700'000'000.9995},
        MappingCase{"NaN clock counts as 0", kBase,
                    with(kBaseSnapshot, [](PlaybackSnapshot& s) { s.receivedAt = 0; }), kNaN},
        MappingCase{"infinite clock counts as 0", kBase,
                    with(kBaseSnapshot, [](PlaybackSnapshot& s) { s.receivedAt = 0; }), kInfinity}),
    caseName);

// What Spotify plays besides songs, as its identifiers and texts really come.
PlayerReply playing(std::string id, std::string name, std::string artists, std::string album) {
    // Duration, position and playing flag stay those of kBase. The lambda moves out of the
    // parameters, so it may run only once.
    return with(kBase, [&](PlayerReply& r) {
        r.trackId = std::move(id);
        r.name = std::move(name);
        r.artists = std::move(artists);
        r.album = std::move(album);
    });
}

// Takes its texts in the order that playing does, so the two calls of a case can be compared
// argument by argument; the kind is the one thing the mapping adds.
PlaybackSnapshot shown(std::string id, std::string name, std::string artists, std::string album,
                       PlaybackKind kind) {
    return with(kBaseSnapshot, [&](PlaybackSnapshot& s) {
        s.id = std::move(id);
        s.name = std::move(name);
        s.artists = std::move(artists);
        s.album = std::move(album);
        s.kind = kind;
    });
}

// The kind follows from the start of the identifier, including the colon after the type, so
// "spotify:tracks:1" is not a track. An ad is exempt from the rule on names: an empty or missing
// title still gives a snapshot with an empty name, where an episode with an empty title gives
// none. A "spotify:local:" identifier is kept whole and not rebuilt from the texts.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReplyMappingTest,
    ::testing::Values(
        MappingCase{"episode",
                    playing("spotify:episode:512ojhOuo1ktJprKbVcKyQ", "Ep. 12", "", "Show"),
                    shown("spotify:episode:512ojhOuo1ktJprKbVcKyQ", "Ep. 12", "", "Show",
                          PlaybackKind::episode)},
        MappingCase{"ad with the advertiser's title",
                    playing("spotify:ad:000000012c603a6600000020316a17a1", "Brand", "Brand", ""),
                    shown("spotify:ad:000000012c603a6600000020316a17a1", "Brand", "Brand", "",
                          PlaybackKind::ad)},
        MappingCase{
            "ad without a title is still an ad",
            playing("spotify:ad:000000012c603a6600000020316a17a1", "", "", ""),
            shown("spotify:ad:000000012c603a6600000020316a17a1", "", "", "", PlaybackKind::ad)},
        // Some clients leave the title out of an ad's metadata altogether.
        MappingCase{
            "ad whose title is left out is an ad with an empty name",
            with(playing("spotify:ad:000000012c603a6600000020316a17a1", "", "", ""),
                 [](PlayerReply& r) { r.name.reset(); }),
            shown("spotify:ad:000000012c603a6600000020316a17a1", "", "", "", PlaybackKind::ad)},
        MappingCase{
            "local file", playing("spotify:local:Me:Demo:Song:200", "Song", "Me", "Demo"),
            shown("spotify:local:Me:Demo:Song:200", "Song", "Me", "Demo", PlaybackKind::local)},
        MappingCase{"another kind of identifier",
                    playing("spotify:chapter:1", "Chapter", "Author", "Book"),
                    shown("spotify:chapter:1", "Chapter", "Author", "Book", PlaybackKind::other)},
        MappingCase{"a prefix only counts whole", playing("spotify:tracks:1", "Song", "A", "B"),
                    shown("spotify:tracks:1", "Song", "A", "B", PlaybackKind::other)},
        MappingCase{"an episode with an empty title is nothing yet",
                    playing("spotify:episode:1", "", "", "Show"), std::nullopt}),
    caseName);

// Covers at the address older clients give are read from where the image is now.
INSTANTIATE_TEST_SUITE_P(
    RetiredCoverAddress, ReplyMappingTest,
    ::testing::Values(MappingCase{"open.spotify.com/image becomes i.scdn.co/image",
                                  withCover("https://open.spotify.com/image/ab67616d0000b273"),
                                  withArtUrl("https://i.scdn.co/image/ab67616d0000b273")},
                      MappingCase{"its http form stays null",
                                  withCover("http://open.spotify.com/thumb/ab67"), kBaseSnapshot},
                      MappingCase{"the bare prefix is left as it is",
                                  withCover("https://open.spotify.com/image/"),
                                  withArtUrl("https://open.spotify.com/image/")}),
    caseName);

// Reasons passed to PlayerAnswer::none must come through unchanged; the others are worked out from
// the reply. An empty title means that nothing is loaded, while a title or album left out makes
// the reply unreadable.
TEST(ReplyMappingReasonTest, EveryAnswerWithoutASnapshotSaysWhy) {
    struct Case {
        const char* what;
        PlayerAnswer answer;
        NoPlaybackReason reason;
    };
    const Case cases[] = {
        {"not running", PlayerAnswer::none(NoPlaybackReason::notRunning),
         NoPlaybackReason::notRunning},
        {"not allowed", PlayerAnswer::none(NoPlaybackReason::notAllowed),
         NoPlaybackReason::notAllowed},
        {"not answering", PlayerAnswer::none(NoPlaybackReason::notAnswering),
         NoPlaybackReason::notAnswering},
        {"unreadable", PlayerAnswer::none(NoPlaybackReason::unreadable),
         NoPlaybackReason::unreadable},
        {"the empty reply", PlayerAnswer::of(PlayerReply{}), NoPlaybackReason::nothingLoaded},
        {"a track without a title yet",
         PlayerAnswer::of(with(kBase, [](PlayerReply& r) { r.name = ""; })),
         NoPlaybackReason::nothingLoaded},
        {"a track whose title is left out",
         PlayerAnswer::of(with(kBase, [](PlayerReply& r) { r.name.reset(); })),
         NoPlaybackReason::unreadable},
        {"a reply missing its album",
         PlayerAnswer::of(with(kBase, [](PlayerReply& r) { r.album.reset(); })),
         NoPlaybackReason::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaybackReading reading = readingFromAnswer(c.answer, [] { return kClock; });
        EXPECT_FALSE(reading.value.has_value());
        EXPECT_EQ(reading.reason, c.reason);
    }
    // The counterpart to the cases above: a good reply is compared as a whole reading, not just by
    // its value as in the parameterized tests.
    EXPECT_EQ(readingFromAnswer(PlayerAnswer::of(kBase), [] { return kClock; }),
              PlaybackReading::of(kBaseSnapshot));
}

// The clock is called only once a snapshot is certain, so a reply without one must leave the
// counter alone.
TEST(ReplyMappingClockTest, ClockIsNotReadForAFailedReading) {
    int reads = 0;
    const WallClock clock = [&reads] {
        ++reads;
        return kClock;
    };
    EXPECT_FALSE(snapshotFromReply(PlayerReply{}, clock));
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(snapshotFromReply(kBase, clock));
    // The count runs on from the failed reading, so 1 means that the successful one read the clock
    // exactly once.
    EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace hummingtide::testing

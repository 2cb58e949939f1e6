/*
 * Checks the text shown for a playback reading, first as a plain function of the reading, then in
 * a launched helper fed by a fake player. In the launched tests the fake's state is set before
 * launch() or before announceChange(), since those are the moments that lead the helper to read
 * it, and songLineBecomes() then checks the line. The last test keeps a reading open while the
 * delegate is destroyed, to show that a late result touches nothing.
 */
#include "app/window/song_line.h"
#include "app/app_texts.h"
#include "launched_helper.h"
#include "support/playback_values.h"

#include <QApplication>
#include <QPointer>

#include <chrono>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// Starts from aTrack() and overwrites only what the song line cases vary, so the remaining
// snapshot fields keep that track's values.
PlaybackReading playing(std::string id, std::string artists, std::string album, std::string name) {
    return PlaybackReading::of(with(aTrack(), [&](PlaybackSnapshot& s) {
        // The kind must be derived before the next line moves id away; read afterwards, id could
        // hold anything.
        s.kind = kindOfIdentifier(id);
        s.id = std::move(id);
        s.name = std::move(name);
        s.artists = std::move(artists);
        s.album = std::move(album);
        s.artUrl = std::nullopt;
    }));
}

// Every reading made here carries the album "Album", so a track without artists that gives just
// "Song Title" also shows that an album never stands in for a track's artists.
PlaybackReading track(std::string artists, std::string name) {
    return playing("spotify:track:1", std::move(artists), "Album", std::move(name));
}

// Built from pointer and length, so the constant needs no terminating null.
QString playerRefusedText() {
    return QString::fromUtf8(kPlayerRefusedText.data(),
                             static_cast<qsizetype>(kPlayerRefusedText.size()));
}

// What plays, by kind, and what to do when nothing can be shown, by reason.
TEST(SongLineText, ShowsEachKindAsAPersonExpectsAndSaysWhatToDoAboutEachReason) {
    struct Case {
        const char* what;
        PlaybackReading reading;
        QString expected;
    };
    const auto none = [](NoPlaybackReason why) { return PlaybackReading::none(why); };
    // The first line is the artists; an episode without any falls back to its album, and an ad
    // shows "Advertisement" even when it has an artist. The name follows on the second line. An
    // empty part takes its line break with it: an ad without a title gives "Advertisement" alone.
    const Case cases[] = {
        {"track", track("Artist A, Artist B", "Song Title"),
         QStringLiteral("Artist A, Artist B\nSong Title")},
        {"texts as given", track("  Sigur R\u00F3s ", "Hopp\u00EDpolla"),
         QString::fromUtf8("  Sigur R\u00F3s \nHopp\u00EDpolla")},
        {"no markup", track("<b>Band</b>", "A & B"), QStringLiteral("<b>Band</b>\nA & B")},
        {"track without artists", track("", "Song Title"), QStringLiteral("Song Title")},
        {"episode: its show, sent as the album",
         playing("spotify:episode:5", "", "The Show", "Episode 12"),
         QStringLiteral("The Show\nEpisode 12")},
        {"episode with a publisher as artist",
         playing("spotify:episode:5", "Publisher", "The Show", "Episode 12"),
         QStringLiteral("Publisher\nEpisode 12")},
        {"ad with the advertiser's title", playing("spotify:ad:7", "Brand", "", "Brand"),
         QStringLiteral("Advertisement\nBrand")},
        {"ad without a title", playing("spotify:ad:7", "", "", ""),
         QStringLiteral("Advertisement")},
        {"local file", playing("spotify:local:Me:Demo:Song:200", "Me", "Demo", "Song"),
         QStringLiteral("Me\nSong")},
        {"nothing loaded", none(NoPlaybackReason::nothingLoaded),
         QStringLiteral("Play something in Spotify")},
        {"not running", none(NoPlaybackReason::notRunning),
         QStringLiteral("Open Spotify and play something")},
        {"not allowed", none(NoPlaybackReason::notAllowed), playerRefusedText()},
        {"not decided", none(NoPlaybackReason::notDecided),
         QStringLiteral("Waiting for your permission to read Spotify")},
        {"not answering", none(NoPlaybackReason::notAnswering),
         QStringLiteral("Spotify is not responding")},
        {"unreadable", none(NoPlaybackReason::unreadable),
         QStringLiteral("Spotify's answer could not be read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(songLineText(c.reading), c.expected);
    }
}

class SongLineTest : public LaunchedHelper {};

TEST_F(SongLineTest, FollowsTheReasonAsTheUserAllowsThePlayer) {
    fakes.player.fail(NoPlaybackReason::notAllowed);
    launch();
    EXPECT_TRUE(songLineBecomes(playerRefusedText()));
    fakes.player.play({.name = "Title", .artists = "Artist"});
    // The new state of the fake reaches the line through this announcement, so it has to come
    // after the state is set.
    announceChange();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist\nTitle")));
    fakes.player.stop();
    announceChange();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Play something in Spotify")));
}

TEST_F(SongLineTest, FollowsThePlayersAnnouncements) {
    fakes.player.play({.name = "Song Title", .artists = "Artist A, Artist B"});
    launch();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist A, Artist B\nSong Title")));
    fakes.player.stop();
    announceChange();
    EXPECT_TRUE(songLineBecomes(QString::fromUtf8(kNoSongText)));
    fakes.player.play(
        {.id = "spotify:episode:1", .name = "Episode", .artists = "", .album = "Show"});
    announceChange();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Show\nEpisode")));
    // The status line never changes.
    EXPECT_EQ(part<QLabel>("statusLabel").text(), QString::fromUtf8(kStatusText));
}

TEST_F(SongLineTest, ReadingThatCompletesAfterTheDelegateIsGoneChangesNothing) {
    fakes.player.play({.name = "Reading", .artists = "Late"});
    // Held before launch(), so that the first reading starts but cannot complete until release().
    fakes.player.hold();
    launch();
    // Stops the test here if no reading is under way, because the checks below would then pass
    // without proving anything.
    ASSERT_TRUE(fakes.player.waitForReadings(1, 5s));
    // A QPointer turns null when its widget is destroyed, which shows that the window went with
    // the delegate.
    const QPointer<QWidget> helperWindow = &window();

    delegate.reset();
    EXPECT_TRUE(helperWindow.isNull());
    fakes.player.release();
    // Let the reading finish and its hand-over to the main thread arrive.
    const auto windows = QApplication::topLevelWidgets().size();
    // The condition is never true, so events are processed for the whole 300 ms. A fixed wait is
    // needed because the expected result is that nothing happens.
    processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

}  // namespace
}  // namespace hummingtide::testing

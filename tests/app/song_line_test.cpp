#include "app/song_line.h"
#include "app/app_texts.h"
#include "common/platform_texts.h"
#include "launched_helper.h"

#include <QApplication>
#include <QPointer>

#include <chrono>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

PlaybackSnapshot snapshot(std::string artists, std::string name) {
    return PlaybackSnapshot{.id = "spotify:track:1",
                            .name = std::move(name),
                            .artists = std::move(artists),
                            .album = "Album",
                            .durationMs = 1000,
                            .progressMs = 10,
                            .receivedAt = 1,
                            .isPlaying = true,
                            .artUrl = std::nullopt};
}

TEST(SongLineText, IsArtistsThenTitleOrTheInvitationToPlay) {
    struct Case {
        std::optional<PlaybackSnapshot> reading;
        QString expected;
    };
    const Case cases[] = {
        {snapshot("Artist A, Artist B", "Song Title"),
         QStringLiteral("Artist A, Artist B\nSong Title")},
        {snapshot("", "Song Title"), QStringLiteral("\nSong Title")},
        {snapshot("  Sigur R\u00F3s ", "Hopp\u00EDpolla"),
         QString::fromUtf8("  Sigur R\u00F3s \nHopp\u00EDpolla")},
        {snapshot("<b>Band</b>", "A & B"), QStringLiteral("<b>Band</b>\nA & B")},
        {std::nullopt, QStringLiteral("Play something in Spotify")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(songLineText(c.reading), c.expected);
    }
}

QString playerRefusedText() {
    return QString::fromUtf8(kPlayerRefusedText.data(),
                             static_cast<qsizetype>(kPlayerRefusedText.size()));
}

TEST(SongLineText, SaysWhereToAllowThePlayerOnlyWhenThereIsNoSnapshot) {
    EXPECT_EQ(songLineText(std::nullopt, /*playerRefused=*/true), playerRefusedText());
    EXPECT_EQ(songLineText(std::nullopt, /*playerRefused=*/false),
              QStringLiteral("Play something in Spotify"));
    EXPECT_EQ(songLineText(snapshot("Artist", "Title"), /*playerRefused=*/true),
              QStringLiteral("Artist\nTitle"));
}

class SongLineTest : public LaunchedHelper {};

TEST_F(SongLineTest, EmptyReadingsOfARefusingPlayerShowWhereToAllowIt) {
    fakes.player.refuseControl(true);
    fakes.player.play({.name = "Title", .artists = "Artist"});
    launch();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist\nTitle")));
    // Readings with a song never ask.
    EXPECT_EQ(fakes.player.refusalChecks(), 0);

    fakes.player.stop();
    fakes.player.announce();
    EXPECT_TRUE(songLineBecomes(playerRefusedText()));
    EXPECT_GE(fakes.player.refusalChecks(), 1);

    fakes.player.refuseControl(false);
    fakes.player.announce();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Play something in Spotify")));
}

TEST_F(SongLineTest, FollowsThePlayersAnnouncements) {
    fakes.player.play({.name = "Song Title", .artists = "Artist A, Artist B"});
    launch();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist A, Artist B\nSong Title")));
    fakes.player.stop();
    fakes.player.announce();
    EXPECT_TRUE(songLineBecomes(QString::fromUtf8(kNoSongText)));
    fakes.player.play({.name = "Podcast Episode", .artists = ""});
    fakes.player.announce();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("\nPodcast Episode")));
    // The status line never changes.
    EXPECT_EQ(part<QLabel>("statusLabel").text(), QString::fromUtf8(kStatusText));
}

TEST_F(SongLineTest, ReadingThatCompletesAfterTheDelegateIsGoneChangesNothing) {
    fakes.player.play({.name = "Reading", .artists = "Late"});
    fakes.player.hold();
    launch();
    ASSERT_TRUE(fakes.player.waitForReadings(1, 5s));
    const QPointer<QWidget> helperWindow = &window();

    delegate.reset();
    EXPECT_TRUE(helperWindow.isNull());
    fakes.player.release();
    // Let the reading finish and its hand-over to the main thread arrive.
    const auto windows = QApplication::topLevelWidgets().size();
    processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

}  // namespace
}  // namespace hummingtide::testing

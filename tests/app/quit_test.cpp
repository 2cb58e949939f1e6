#include "event_stream_client.h"
#include "launched_helper.h"
#include "loopback_client.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kCallTimeLimit = 1s;

// Runs `step` on the event loop once `condition` holds, polling.
void once(std::function<bool()> condition, std::function<void()> step) {
    auto* poll = new QTimer(QApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, condition = std::move(condition), step = std::move(step)] {
                         if (condition()) {
                             poll->stop();
                             poll->deleteLater();
                             step();
                         }
                     });
    poll->start();
}

// The helper with the platform's MPRIS query, reading a stand-in player on a private bus, quits
// while the player is frozen in the middle of a reading and a page listens to the event stream.
TEST(QuitTest, QuittingWhileTheFrozenPlayerHoldsAReadingEndsPromptlyAndTouchesNothingAfter) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    launchPlaying(player, spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                               {"Sigur Rós"}, "Takk...", 268000000));

    Fakes fakes;
    AppEnvironment environment = fakeEnvironment(fakes);
    environment.player = makeMprisPlayerAccess(sessionBusAddressFromEnvironment(), kCallTimeLimit);
    environment.core.watching.burstTimer = LoopTimer::onLoop;
    auto delegate = std::make_unique<AppDelegate>(std::move(environment));
    std::uint16_t port = 0;
    installDelegate(*QApplication::instance(), *delegate);
    auto songLabel = []() -> QLabel* {
        QWidget* window = topLevelWidget("helperWindow");
        return window ? window->findChild<QLabel*>(QStringLiteral("songLabel")) : nullptr;
    };
    const QString playing = QStringLiteral("Sigur Rós\nHoppípolla");

    std::unique_ptr<LoopbackClient> page;
    std::unique_ptr<EventStreamClient> listening;
    std::chrono::steady_clock::time_point quitAt;
    once([&] { return songLabel() && songLabel()->text() == playing; },
         [&] {
             port = delegate->core().server()->port();
             listening = std::make_unique<EventStreamClient>(port);
             ASSERT_TRUE(listening->opening().has_value());
             ASSERT_TRUE(listening->nextEvent().has_value());
             player.setHolding(true);
             // A page's request waits on the playback queue as well.
             page = std::make_unique<LoopbackClient>(port);
             page->send("GET /playback HTTP/1.1\r\n\r\n");
             once([&] { return player.heldCalls() > 0; },
                  [&] {
                      quitAt = std::chrono::steady_clock::now();
                      delegate->quit();
                  });
         });
    QApplication::exec();
    const auto quitTook = std::chrono::steady_clock::now() - quitAt;

    // The frozen player would hold the reading for the bus's default of 25 s; the quit waits for
    // the call's own limit at most (a wide margin for a busy machine).
    EXPECT_LT(quitTook, 10 * kCallTimeLimit);
    EXPECT_EQ(player.heldCalls(), 1) << "the player is still frozen";
    // Quit closed the stream: the page learns at once that the helper has gone.
    ASSERT_TRUE(listening);
    EXPECT_TRUE(listening->closedWithin(1s));
    // The reading ended without a snapshot during the quit, which waited for it; the way back to
    // the window was closed before, so nothing of it is queued for the song line.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(songLabel()->text(), playing);

    delegate.reset();
    player.setHolding(false);
}

}  // namespace
}  // namespace hummingtide::testing

#include "app/app_texts.h"
#include "app/status_item.h"
#include "launched_helper.h"
#include "loopback_client.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// What the application had built at one moment of its launch.
struct LaunchProgress {
    bool statusItem = false;
    bool window = false;
    bool windowVisible = false;
    bool timer = false;
    int readings = 0;
};

class LaunchTest : public LaunchedHelper {
  protected:
    LaunchProgress progress() const {
        QWidget* window = topLevelWidget("helperWindow");
        return {.statusItem = topLevelWidget("statusMenu") != nullptr,
                .window = window != nullptr,
                .windowVisible = window != nullptr && window->isVisible(),
                .timer = refreshTimer() != nullptr,
                .readings = fakes.player.readings()};
    }

    // Makes servers on a port already taken, as when another helper is running.
    void serveOnTakenPort() {
        taken_.open(asio::ip::tcp::v4());
        taken_.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        taken_.listen();
        const std::uint16_t port = taken_.local_endpoint().port();
        environment_.makeServer = [this, port](std::shared_ptr<PlaybackWatchers> watchers) {
            serverAttempts_.push_back(progress());
            return std::make_unique<LocalPlaybackServer>(std::move(watchers), port);
        };
    }

    // Makes servers on a free port, noted in servedPort_.
    void serveOnFreePort() {
        environment_.makeServer = [this](std::shared_ptr<PlaybackWatchers> watchers) {
            serverAttempts_.push_back(progress());
            auto server = std::make_unique<LocalPlaybackServer>(std::move(watchers), 0);
            servedPort_ = server->port();
            return server;
        };
    }

    AppEnvironment environment_ = fakeEnvironment(fakes);
    std::vector<LaunchProgress> serverAttempts_;
    std::uint16_t servedPort_ = 0;
    asio::io_context io_;
    asio::ip::tcp::acceptor taken_{io_};
};

TEST_F(LaunchTest, BuildsMenuWindowServerTimerThenShowsAndReadsAtOnce) {
    serveOnFreePort();
    fakes.player.play({.name = "Song Title", .artists = "Artist A, Artist B"});
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();

    ASSERT_EQ(serverAttempts_.size(), 1U);
    const LaunchProgress& atServer = serverAttempts_.front();
    EXPECT_TRUE(atServer.statusItem);
    EXPECT_TRUE(atServer.window);
    EXPECT_FALSE(atServer.windowVisible);
    EXPECT_FALSE(atServer.timer);
    EXPECT_EQ(atServer.readings, 0);

    EXPECT_TRUE(acceptsConnections(servedPort_));
    ASSERT_NE(refreshTimer(), nullptr);
    EXPECT_TRUE(refreshTimer()->isActive());
    EXPECT_EQ(refreshTimer()->interval(), 1000);
    EXPECT_FALSE(refreshTimer()->isSingleShot());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(part<QLabel>("statusLabel").text(), QString::fromUtf8(kStatusText));
    EXPECT_TRUE(fakes.alerts->alerts.empty());

    // No event has been processed, so no timer tick can have asked: this reading is launch's own.
    EXPECT_TRUE(fakes.player.waitForReadings(1, 5s));
    EXPECT_EQ(songLabel().text(), QString::fromUtf8(kNoSongText));
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist A, Artist B\nSong Title")));
}

TEST_F(LaunchTest, ServerThatCannotBeMadeGivesOneAlertAndTheRestStillWorks) {
    serveOnTakenPort();
    LaunchProgress duringAlert;
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    fakes.alerts->whileShown = [&] { duringAlert = progress(); };
    fakes.player.play({.name = "One", .artists = "First"});
    delegate->applicationDidFinishLaunching();

    ASSERT_EQ(fakes.alerts->alerts.size(), 1U);
    EXPECT_EQ(fakes.alerts->alerts.front(),
              (RecordedAlert{QStringLiteral("Hummingtide Helper"),
                             QStringLiteral("The local playback server could not start. Quit any "
                                            "other Hummingtide helper and try again.")}));
    EXPECT_EQ(serverAttempts_.size(), 1U);
    EXPECT_TRUE(duringAlert.window);
    EXPECT_FALSE(duringAlert.windowVisible);
    EXPECT_FALSE(duringAlert.timer);
    EXPECT_EQ(duringAlert.readings, 0);

    // The status line no longer claims a running helper; it keeps its style.
    const QLabel& status = part<QLabel>("statusLabel");
    EXPECT_EQ(status.text(), QStringLiteral("Local server not running"));
    EXPECT_EQ(status.font().pixelSize(), 11);
    EXPECT_EQ(status.font().weight(), QFont::Bold);
    EXPECT_EQ(status.palette().color(status.foregroundRole()).rgb(), qRgb(184, 255, 90));
    EXPECT_TRUE(window().isVisible());
    ASSERT_NE(refreshTimer(), nullptr);
    EXPECT_TRUE(refreshTimer()->isActive());
    EXPECT_EQ(statusMenu().actions().size(), 4);

    EXPECT_TRUE(songLineBecomes(QStringLiteral("First\nOne")));
    // Only the timer can bring the next track in.
    fakes.player.play({.name = "Two", .artists = "Second"});
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Second\nTwo")));
    EXPECT_EQ(fakes.alerts->alerts.size(), 1U);

    delegate->applicationWillTerminate();
    EXPECT_FALSE(refreshTimer()->isActive());
    EXPECT_EQ(status.text(), QStringLiteral("Local server not running"));
}

TEST_F(LaunchTest, AListenerThatFailsLaterTurnsTheStatusLineWithoutAnAlert) {
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();
    const QLabel& status = part<QLabel>("statusLabel");
    ASSERT_EQ(status.text(), QString::fromUtf8(kStatusText));

    // Shut down under it, the listening socket fails every accept from then on.
    const int listening = listeningDescriptor(servedPort_);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::shutdown(listening, SHUT_RDWR), 0);

    EXPECT_TRUE(processEventsUntil(
        [&] { return status.text() == QStringLiteral("Local server not running"); }));
    EXPECT_TRUE(fakes.alerts->alerts.empty());
    delegate->applicationWillTerminate();
}

TEST_F(LaunchTest, QuitFromTheMenuStopsTimerAndListenerAndClosingTheWindowDoesNot) {
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    installDelegate(*QApplication::instance(), *delegate);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    bool listeningBeforeQuit = false;
    bool runningAfterClose = false;
    QTimer::singleShot(0, [&] {
        // Launch has run by now: it was scheduled first.
        listeningBeforeQuit = servedPort_ != 0 && acceptsConnections(servedPort_);
        window().close();
        QTimer::singleShot(50, [&] {
            runningAfterClose = true;
            statusMenu().actions().last()->trigger();
        });
    });
    QApplication::exec();

    EXPECT_TRUE(listeningBeforeQuit);
    EXPECT_TRUE(runningAfterClose);
    ASSERT_NE(refreshTimer(), nullptr);
    EXPECT_FALSE(refreshTimer()->isActive());
    EXPECT_FALSE(acceptsConnections(servedPort_));
    // Termination stops things; it does not tear them down.
    EXPECT_NE(topLevelWidget("helperWindow"), nullptr);
    EXPECT_NE(topLevelWidget("statusMenu"), nullptr);
}

TEST_F(LaunchTest, TerminationWithoutServerOnlyStopsTheTimer) {
    serveOnTakenPort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(fakes.alerts->alerts.size(), 1U);

    delegate->applicationWillTerminate();
    EXPECT_FALSE(refreshTimer()->isActive());
}

// The platform's Quit key in the window quits as the menu's Quit does, with or without a tray
// (without one, the menu cannot be reached and closing the window only minimizes it).
class QuitKeyTest : public LaunchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitKeyTest, QuitKeyInTheWindowQuitsLikeTheMenu) {
    fakes.trayAvailable = GetParam();
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    installDelegate(*QApplication::instance(), *delegate);

    bool windowActive = false;
    QTimer::singleShot(0, [&] {
        windowActive = processEventsUntil([] { return window().isActiveWindow(); });
        QTest::keySequence(&window(), quitShortcut());
    });
    // Ends the test's event loop, without quitting, should the key do nothing.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });

    EXPECT_EQ(QApplication::exec(), 0) << "the key did not quit";
    EXPECT_TRUE(windowActive);
    // The same termination as the menu's Quit.
    EXPECT_FALSE(refreshTimer()->isActive());
    EXPECT_FALSE(acceptsConnections(servedPort_));
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuitKeyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& desktop) {
                             return desktop.param ? "WithTray" : "WithoutTray";
                         });

}  // namespace
}  // namespace hummingtide::testing

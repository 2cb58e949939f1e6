#include "app/app_texts.h"
#include "app/tray/status_item.h"
#include "launched_helper.h"
#include "loopback_client.h"

#include <QApplication>
#include <QCheckBox>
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
    bool watching = false;  // the window among the player's watchers
    int readings = 0;
};

class LaunchTest : public LaunchedHelper {
  protected:
    LaunchProgress progress() const {
        QWidget* window = topLevelWidget("helperWindow");
        return {.statusItem = topLevelWidget("statusMenu") != nullptr,
                .window = window != nullptr,
                .windowVisible = window != nullptr && window->isVisible(),
                .watching = delegate != nullptr && watchingWindow(),
                .readings = fakes.player.readings()};
    }

    // Serves on a port already taken, as when another helper is running.
    void serveOnTakenPort() {
        taken_.open(asio::ip::tcp::v4());
        taken_.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        taken_.listen();
        environment_.core.port = taken_.local_endpoint().port();
    }

    // Serves on a free port.
    void serveOnFreePort() { environment_.core.port = 0; }

    // The port the server was given; 0 before it is made.
    std::uint16_t servedPort() const {
        const LocalPlaybackServer* server = delegate ? delegate->core().server() : nullptr;
        return server != nullptr ? server->port() : 0;
    }

    AppEnvironment environment_ = fakeEnvironment(fakes);
    asio::io_context io_;
    asio::ip::tcp::acceptor taken_{io_};
};

TEST_F(LaunchTest, BuildsMenuWindowServerThenShowsAndReadsAtOnce) {
    serveOnFreePort();
    fakes.player.play({.name = "Song Title", .artists = "Artist A, Artist B"});
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(acceptsConnections(servedPort()));
    EXPECT_EQ(fakes.platform->servingActivitiesHeld, 1);
    EXPECT_TRUE(watchingWindow());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(part<QLabel>("statusLabel").text(), QString::fromUtf8(kStatusText));
    EXPECT_TRUE(fakes.desktop->alerts.empty());

    // No event has been processed: this reading is launch's own.
    EXPECT_TRUE(fakes.player.waitForReadings(1, 5s));
    EXPECT_EQ(songLabel().text(), QString::fromUtf8(kNoSongText));
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Artist A, Artist B\nSong Title")));
}

// The alert shows while the server is being made, so what it finds built is what launch built
// before the server.
TEST_F(LaunchTest, ServerThatCannotBeMadeGivesOneAlertAndTheRestStillWorks) {
    serveOnTakenPort();
    LaunchProgress duringAlert;
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    fakes.desktop->whileAlertShown = [&] { duringAlert = progress(); };
    fakes.player.play({.name = "One", .artists = "First"});
    delegate->applicationDidFinishLaunching();

    ASSERT_EQ(fakes.desktop->alerts.size(), 1U);
    EXPECT_EQ(fakes.desktop->alerts.front(),
              (RecordedAlert{QStringLiteral("Hummingtide Helper"),
                             QStringLiteral("The local playback server could not start. Quit any "
                                            "other Hummingtide helper and try again.")}));
    EXPECT_EQ(delegate->core().server(), nullptr);
    EXPECT_TRUE(duringAlert.statusItem);
    EXPECT_TRUE(duringAlert.window);
    EXPECT_FALSE(duringAlert.windowVisible);
    EXPECT_FALSE(duringAlert.watching);
    EXPECT_EQ(duringAlert.readings, 0);

    // The status line no longer claims a running helper; it keeps its style.
    const QLabel& status = part<QLabel>("statusLabel");
    EXPECT_EQ(status.text(), QStringLiteral("Local server not running"));
    EXPECT_EQ(status.font().pixelSize(), 11);
    EXPECT_EQ(status.font().weight(), QFont::Bold);
    EXPECT_EQ(status.palette().color(status.foregroundRole()).rgb(), qRgb(184, 255, 90));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(watchingWindow());
    EXPECT_EQ(statusMenu().actions().size(), 4);

    EXPECT_TRUE(songLineBecomes(QStringLiteral("First\nOne")));
    // The player's announcements still bring the next track in.
    fakes.player.play({.name = "Two", .artists = "Second"});
    announceChange();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Second\nTwo")));
    EXPECT_EQ(fakes.desktop->alerts.size(), 1U);

    delegate->applicationWillTerminate();
    EXPECT_FALSE(watchingWindow());
    EXPECT_EQ(status.text(), QStringLiteral("Local server not running"));
}

TEST_F(LaunchTest, AListenerThatFailsLaterTurnsTheStatusLineWithoutAnAlert) {
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();
    const QLabel& status = part<QLabel>("statusLabel");
    ASSERT_EQ(status.text(), QString::fromUtf8(kStatusText));

    // Shut down under it, the listening socket fails every accept from then on.
    const int listening = listeningDescriptor(servedPort());
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::shutdown(listening, SHUT_RDWR), 0);

    EXPECT_TRUE(processEventsUntil(
        [&] { return status.text() == QStringLiteral("Local server not running"); }));
    EXPECT_TRUE(fakes.desktop->alerts.empty());
    delegate->applicationWillTerminate();
}

// Another program took [::1] at the port first: the helper serves 127.0.0.1 and its status line
// says that the name localhost does not lead to it, without an alert.
TEST_F(LaunchTest, Ipv6LoopbackHeldByAnotherProgramIsSaidOnTheStatusLine) {
    const Ipv6LoopbackListener other;
    if (!other) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    environment_.core.port = other.port();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();

    ASSERT_NE(delegate->core().server(), nullptr);
    EXPECT_TRUE(acceptsConnections(servedPort()));
    EXPECT_EQ(
        part<QLabel>("statusLabel").text(),
        QStringLiteral("Helper running on 127.0.0.1 \u00B7 localhost reaches another program"));
    EXPECT_TRUE(fakes.desktop->alerts.empty());
    delegate->applicationWillTerminate();
}

TEST_F(LaunchTest, QuitFromTheMenuStopsWatchingAndListeningAndClosingTheWindowDoesNot) {
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    installDelegate(*QApplication::instance(), *delegate);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    bool listeningBeforeQuit = false;
    bool runningAfterClose = false;
    QTimer::singleShot(0, [&] {
        // Launch has run by now: it was scheduled first.
        listeningBeforeQuit = servedPort() != 0 && acceptsConnections(servedPort());
        window().close();
        QTimer::singleShot(50, [&] {
            runningAfterClose = true;
            statusMenu().actions().last()->trigger();
        });
    });
    QApplication::exec();

    EXPECT_TRUE(listeningBeforeQuit);
    EXPECT_TRUE(runningAfterClose);
    // The system was told of the serving while it lasted (App Nap on a Mac).
    EXPECT_EQ(fakes.platform->servingActivitiesBegun, 1);
    EXPECT_EQ(fakes.platform->servingActivitiesHeld, 0);
    EXPECT_FALSE(watchingWindow());
    EXPECT_FALSE(acceptsConnections(servedPort()));
    // Termination stops things; it does not tear them down.
    EXPECT_NE(topLevelWidget("helperWindow"), nullptr);
    EXPECT_NE(topLevelWidget("statusMenu"), nullptr);
}

TEST_F(LaunchTest, TerminationWithoutServerStopsWatching) {
    serveOnTakenPort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(fakes.desktop->alerts.size(), 1U);
    // Nothing serves, so nothing needs the system to keep the helper awake.
    EXPECT_EQ(fakes.platform->servingActivitiesBegun, 0);

    delegate->applicationWillTerminate();
    EXPECT_FALSE(watchingWindow());
}

// Coming on screen, and the application becoming active, are when the user may be back from the
// system's settings: the player's permission is looked at again before the reading that showing
// asks for, and the login item's status is read again.
TEST_F(LaunchTest, ComingBackLooksAgainAtWhatTheUserMayHaveChangedElsewhere) {
    serveOnFreePort();
    delegate = std::make_unique<AppDelegate>(std::move(environment_));
    installDelegate(*QApplication::instance(), *delegate);
    ASSERT_TRUE(processEventsUntil(
        [&] { return topLevelWidget("helperWindow") != nullptr && watchingWindow(); }));
    ASSERT_TRUE(fakes.player.waitForReadings(1));
    auto& checkbox = part<QCheckBox>("startupCheckbox");
    ASSERT_FALSE(checkbox.isChecked());

    delegate->hideWindow();
    const int readingsWhileHidden = fakes.player.readings();
    const int rechecks = fakes.player.permissionRechecks();
    delegate->showWindow();
    EXPECT_EQ(fakes.player.permissionRechecks(), rechecks + 1);
    EXPECT_EQ(fakes.player.readingsAtLastRecheck(), readingsWhileHidden);

    fakes.loginItems->reportedStatus = LoginItems::Status::enabled;
    const int rechecksBefore = fakes.player.permissionRechecks();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(fakes.player.permissionRechecks(), rechecksBefore + 1);
    EXPECT_TRUE(checkbox.isChecked());
    delegate->applicationWillTerminate();
}

// The platform's Quit key in the window quits as the menu's Quit does, with or without a tray
// (without one, the menu cannot be reached and closing the window only minimizes it).
class QuitKeyTest : public LaunchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitKeyTest, QuitKeyInTheWindowQuitsLikeTheMenu) {
    fakes.desktop->hasTray = GetParam();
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
    EXPECT_FALSE(watchingWindow());
    EXPECT_FALSE(acceptsConnections(servedPort()));
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuitKeyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& desktop) {
                             return desktop.param ? "WithTray" : "WithoutTray";
                         });

}  // namespace
}  // namespace hummingtide::testing

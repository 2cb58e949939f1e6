// The window reads the player only while it is on screen, and reads at once when the player
// announces a change.

#include "launched_helper.h"

#include <QCoreApplication>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// Far less than the confirming interval: a reading that starts within this after a request, with
// the event loop not running meanwhile, was asked for at once.
constexpr auto kAtOnce = 900ms;

class WindowReadingsTest : public LaunchedHelper {
  protected:
    // Launches with a player playing and waits for the launch's own reading.
    void launchPlaying() {
        fakes.player.play({.name = "Title", .artists = "Artist"});
        launch();
        ASSERT_TRUE(songLineBecomes(QStringLiteral("Artist\nTitle")));
    }

    // The player says it changed, `times` over, from a thread of its own as a real one would.
    void announceFromAnotherThread(int times) {
        std::thread([this, times] {
            for (int i = 0; i < times; ++i) {
                fakes.player.announce();
            }
        }).join();
    }

    // Lets what is under way finish: the readings on the playback queue and their way back to the
    // window. The watchers' timers run out only when a test says (fakes.confirming, fakes.burst).
    void settle() {
        SerialQueue& playbackQueue = delegate->core().playback().queue();
        playbackQueue.drain();
        QCoreApplication::processEvents();
        playbackQueue.drain();
        QCoreApplication::processEvents();
    }

    // Nothing more will be read: no reading under way, and no timer waiting to ask for one.
    void expectNothingMoreToRead() {
        settle();
        const int before = fakes.player.readings();
        EXPECT_FALSE(fakes.confirming.waiting()) << "a confirming reading is still due";
        EXPECT_FALSE(fakes.burst.waiting()) << "a reading after a burst is still due";
        settle();
        EXPECT_EQ(fakes.player.readings(), before);
    }

    SerialQueue& playbackQueue() { return delegate->core().playback().queue(); }
};

struct OffScreen {
    const char* name;
    bool trayAvailable;
    std::function<void(AppDelegate&, QWidget&)> take;
};

void PrintTo(const OffScreen& way, std::ostream* out) {
    *out << way.name;
}

class WindowOffScreenTest : public WindowReadingsTest,
                            public ::testing::WithParamInterface<OffScreen> {};

TEST_P(WindowOffScreenTest, ReadsNothingOffScreenAndAtOnceWhenShownAgain) {
    fakes.desktop->hasTray = GetParam().trayAvailable;
    launchPlaying();
    GetParam().take(*delegate, window());
    EXPECT_FALSE(watchingWindow());
    expectNothingMoreToRead();

    // Back on screen: one reading at once, without the event loop.
    const int before = fakes.player.readings();
    delegate->showWindow();
    EXPECT_TRUE(fakes.player.waitForReadings(before + 1, kAtOnce));
    EXPECT_TRUE(watchingWindow());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(window().isMinimized());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowOffScreenTest,
    ::testing::Values(
        OffScreen{"HiddenByItsButton", true,
                  [](AppDelegate&, QWidget& window) {
                      window.findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
                  }},
        OffScreen{"MinimizedByItsButtonWithoutATray", false,
                  [](AppDelegate&, QWidget& window) {
                      window.findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
                  }},
        OffScreen{"Closed", true, [](AppDelegate&, QWidget& window) { window.close(); }},
        OffScreen{"ClosedWithoutATray", false,
                  [](AppDelegate&, QWidget& window) { window.close(); }},
        OffScreen{"MinimizedByTheWindowSystem", true,
                  [](AppDelegate&, QWidget& window) { window.showMinimized(); }}),
    [](const ::testing::TestParamInfo<OffScreen>& info) { return std::string(info.param.name); });

// Wayland never says that a window was minimized or that it came back: Qt takes the minimize
// back as soon as it has asked for it, as done here by hand, while the compositor keeps the
// window off screen until the user brings it back, which activates it.
class UnreportedMinimizeTest : public WindowReadingsTest {
  protected:
    void minimizeAsOnWayland() {
        fakes.desktop->hasTray = false;
        fakes.desktop->reportsMinimized = false;
        launchPlaying();
        window().findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
        ASSERT_TRUE(window().isMinimized());
        window().setWindowState(window().windowState() & ~Qt::WindowMinimized);
        ASSERT_FALSE(window().isMinimized());
        // The compositor gives the focus to another window.
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(processEventsUntil([this] { return !window().isActiveWindow(); }));
    }

    QWidget elsewhere;
};

TEST_F(UnreportedMinimizeTest, TheMinimizedWindowReadsNothingUntilActivatedAgain) {
    minimizeAsOnWayland();
    EXPECT_FALSE(watchingWindow());
    expectNothingMoreToRead();

    const int before = fakes.player.readings();
    window().activateWindow();
    EXPECT_TRUE(processEventsUntil([this] { return watchingWindow(); }, kAtOnce));
    EXPECT_TRUE(fakes.player.waitForReadings(before + 1, kAtOnce));
}

// Showing asks for activation, which the offscreen platform grants.
TEST_F(UnreportedMinimizeTest, ALaterLaunchShowingTheWindowReadsOnceItIsActivated) {
    minimizeAsOnWayland();
    const int before = fakes.player.readings();
    delegate->showWindow();
    EXPECT_TRUE(processEventsUntil([this] { return watchingWindow(); }, kAtOnce));
    EXPECT_TRUE(fakes.player.waitForReadings(before + 1, kAtOnce));
}

// Where the window system reports it, a window un-minimized is on screen at once.
TEST_F(WindowReadingsTest, AReportedRestoreReadsAtOnce) {
    fakes.desktop->hasTray = false;
    launchPlaying();
    window().findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
    ASSERT_FALSE(watchingWindow());
    const int before = fakes.player.readings();
    window().setWindowState(window().windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(watchingWindow());
    EXPECT_TRUE(fakes.player.waitForReadings(before + 1, kAtOnce));
}

// The song line shows nothing that moves by itself: with the player silent, the window on screen
// costs only the confirming reading every few seconds.
TEST_F(WindowReadingsTest, ShownReadsAtLaunchAtOnceAndThenOnlyWhenThePlayerSpeaksOrIsConfirmed) {
    fakes.player.play({.name = "Title", .artists = "Artist"});
    launch();
    // Launch asks at once, before its event loop runs.
    EXPECT_TRUE(fakes.player.waitForReadings(1, kAtOnce));
    ASSERT_TRUE(watchingWindow());
    settle();
    EXPECT_EQ(fakes.player.readings(), 1);
    // The only reading to come is the confirming one, at the end of its interval; it says the same.
    ASSERT_TRUE(fakes.confirming.waiting());
    EXPECT_FALSE(fakes.burst.waiting());
    ASSERT_TRUE(fakes.confirming.runOut(playbackQueue()));
    EXPECT_TRUE(fakes.player.waitForReadings(2));
    settle();
    EXPECT_EQ(songLabel().text(), QStringLiteral("Artist\nTitle"));
    EXPECT_TRUE(fakes.confirming.waiting()) << "no next confirming reading";
}

TEST_F(WindowReadingsTest, ShowingAWindowAlreadyOnScreenAddsNoReading) {
    launchPlaying();
    settle();
    const int before = fakes.player.readings();
    delegate->showWindow();
    settle();
    EXPECT_EQ(fakes.player.readings(), before);
}

TEST_F(WindowReadingsTest, AnAnnouncementWhileShownReadsAtOnceAndWhileHiddenNothing) {
    launchPlaying();
    ASSERT_TRUE(fakes.player.listening());

    // The player changes and says so.
    fakes.player.play({.name = "Next", .artists = "Other"});
    announceFromAnotherThread(1);
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Other\nNext")));

    delegate->hideWindow();
    const int hidden = fakes.player.readings();
    fakes.player.play({.name = "Unseen", .artists = "Hidden"});
    announceFromAnotherThread(10);
    expectNothingMoreToRead();
    EXPECT_EQ(fakes.player.readings(), hidden);
    EXPECT_EQ(songLabel().text(), QStringLiteral("Other\nNext"));
}

TEST_F(WindowReadingsTest, ABurstOfAnnouncementsCostsAtMostTwoReadings) {
    launchPlaying();
    settle();
    const int before = fakes.player.readings();
    fakes.player.play({.name = "After the burst", .artists = "Burst"});
    announceFromAnotherThread(100);
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Burst\nAfter the burst")));
    // The first announcement read at once; the rest wait for the end of the burst, together.
    settle();
    EXPECT_EQ(fakes.player.readings(), before + 1);
    ASSERT_TRUE(fakes.burst.runOut(playbackQueue()));
    settle();
    EXPECT_EQ(fakes.player.readings(), before + 2);
    EXPECT_FALSE(fakes.burst.waiting());
}

TEST_F(WindowReadingsTest, AfterQuitNeitherShowingNorAnnouncementsRead) {
    launchPlaying();
    delegate->applicationWillTerminate();
    EXPECT_FALSE(fakes.player.listening()) << "the announcements are let go at quit";
    const int before = fakes.player.readings();
    delegate->hideWindow();
    delegate->showWindow();
    EXPECT_FALSE(watchingWindow());
    expectNothingMoreToRead();
    EXPECT_EQ(fakes.player.readings(), before);
}

}  // namespace
}  // namespace hummingtide::testing

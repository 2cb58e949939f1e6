// The window reads the player only while it is on screen, and reads at once when the player
// announces a change.

#include "launched_helper.h"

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
// Long enough for what a window on screen would read when the player announces nothing, had it
// still the reading a second it once had.
constexpr auto kSeveralSeconds = 2500ms;

void idle(std::chrono::milliseconds span) {
    processEventsUntil([] { return false; }, span);
}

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

    // Readings stay where they are for several seconds, while the event loop runs.
    void expectNoReadingsFor(std::chrono::milliseconds span) {
        const int before = fakes.player.readings();
        idle(span);
        EXPECT_EQ(fakes.player.readings(), before);
    }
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
    fakes.trayAvailable = GetParam().trayAvailable;
    launchPlaying();
    GetParam().take(*delegate, window());
    EXPECT_FALSE(watchingWindow());
    expectNoReadingsFor(kSeveralSeconds);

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
        fakes.trayAvailable = false;
        fakes.reportsMinimized = false;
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
    expectNoReadingsFor(kSeveralSeconds);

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
    fakes.trayAvailable = false;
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
    idle(kSeveralSeconds);
    EXPECT_EQ(fakes.player.readings(), 1);
    // The confirming reading comes within its interval, and says the same.
    EXPECT_TRUE(fakes.player.waitForReadings(2, kConfirmingInterval + 2s));
    EXPECT_EQ(songLabel().text(), QStringLiteral("Artist\nTitle"));
}

TEST_F(WindowReadingsTest, ShowingAWindowAlreadyOnScreenAddsNoReading) {
    launchPlaying();
    idle(200ms);
    const int before = fakes.player.readings();
    delegate->showWindow();
    idle(500ms);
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
    idle(1500ms);
    EXPECT_EQ(fakes.player.readings(), hidden);
    EXPECT_EQ(songLabel().text(), QStringLiteral("Other\nNext"));
}

TEST_F(WindowReadingsTest, ABurstOfAnnouncementsCostsAtMostTwoReadings) {
    launchPlaying();
    idle(200ms);
    const int before = fakes.player.readings();
    fakes.player.play({.name = "After the burst", .artists = "Burst"});
    announceFromAnotherThread(100);
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Burst\nAfter the burst")));
    idle(1000ms);
    EXPECT_GE(fakes.player.readings(), before + 1);
    EXPECT_LE(fakes.player.readings(), before + 2);
}

TEST_F(WindowReadingsTest, AfterQuitNeitherShowingNorAnnouncementsRead) {
    launchPlaying();
    delegate->applicationWillTerminate();
    EXPECT_FALSE(fakes.player.listening()) << "the announcements are let go at quit";
    const int before = fakes.player.readings();
    delegate->hideWindow();
    delegate->showWindow();
    EXPECT_FALSE(watchingWindow());
    idle(1500ms);
    EXPECT_EQ(fakes.player.readings(), before);
}

}  // namespace
}  // namespace hummingtide::testing

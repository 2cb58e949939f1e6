#include "launched_helper.h"

#include <QGuiApplication>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <vector>

namespace hummingtide::testing {
namespace {

class ActivationTest : public LaunchedHelper {
  protected:
    void recordActivations() {
        fakes.platform->whileActivating = [this] {
            shownAtActivation.push_back(window().isVisible());
        };
    }

    // Qt's Cocoa backend reports a click on the Dock icon as the application becoming active.
    static void reportState(Qt::ApplicationState state) {
        Q_EMIT qGuiApp->applicationStateChanged(state);
    }
    static void clickDockIcon() { reportState(Qt::ApplicationActive); }

    std::vector<bool> shownAtActivation;  // whether the window was on screen at each activation
};

TEST_F(ActivationTest, LaunchAndShowWindowActivateBeforeTheWindowIsShown) {
    recordActivations();
    launch();
    EXPECT_EQ(shownAtActivation, (std::vector<bool>{false}));
    EXPECT_TRUE(window().isVisible());

    delegate->hideWindow();
    EXPECT_EQ(fakes.platform->activations, 1);
    delegate->showWindow();
    EXPECT_EQ(shownAtActivation, (std::vector<bool>{false, false}));
    EXPECT_TRUE(window().isVisible());

    // Showing a visible window activates again: it may be behind another application.
    delegate->showWindow();
    EXPECT_EQ(shownAtActivation, (std::vector<bool>{false, false, true}));
}

TEST_F(ActivationTest, DockReopenShowsTheWindowOnlyWhenItIsOffScreen) {
    make();
    followActivation(*qGuiApp, *delegate, /*activationReopens=*/true);
    clickDockIcon();  // before launch there is no window to show, and nothing happens
    launch();
    ASSERT_EQ(fakes.platform->activations, 1);

    clickDockIcon();  // the window is already on screen
    EXPECT_EQ(fakes.platform->activations, 1);

    delegate->hideWindow();
    reportState(Qt::ApplicationInactive);
    EXPECT_FALSE(window().isVisible());
    clickDockIcon();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(fakes.platform->activations, 2);

    window().close();
    clickDockIcon();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(fakes.platform->activations, 3);
}

TEST_F(ActivationTest, DockReopenWhileTheServerAlertIsOpenLeavesTheWindowToLaunch) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io);
    taken.open(asio::ip::tcp::v4());
    taken.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
    taken.listen();
    const std::uint16_t port = taken.local_endpoint().port();
    AppEnvironment environment = fakeEnvironment(fakes);
    environment.core.port = port;
    delegate = std::make_unique<AppDelegate>(std::move(environment));
    followActivation(*qGuiApp, *delegate, /*activationReopens=*/true);
    bool shownDuringAlert = true;
    fakes.desktop->whileAlertShown = [&] {
        clickDockIcon();
        shownDuringAlert = window().isVisible();
    };

    delegate->applicationDidFinishLaunching();

    ASSERT_EQ(fakes.desktop->alerts.size(), 1U);
    EXPECT_FALSE(shownDuringAlert);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(fakes.platform->activations, 1);
}

}  // namespace
}  // namespace hummingtide::testing

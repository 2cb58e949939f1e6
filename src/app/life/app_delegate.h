#pragma once

#include "app/life/app_environment.h"
#include "app/life/launch_request.h"
#include "app/life/main_thread_mailbox.h"
#include "app/life/single_instance.h"
#include "core/helper_core.h"

#include <QObject>

#include <memory>

namespace hummingtide {

class HelperWindow;
class StartAtLogin;
class StatusItem;
class WindowFollower;

// The application delegate: owns the helper's core (the playback service, its watchers and the
// server), the window, the menu-bar item, the session's single instance and what the system does
// for the application while it runs, and answers every command in the order of launch and
// termination. Main thread.
//
// The player is read for the window only while the window is on screen (shown, not minimized, the
// application not hidden): the window is then one of the playback watchers (WindowFollower).
class AppDelegate : public QObject {
    Q_OBJECT

  public:
    // `instance`, already claimed, brings the window forward for later launches once launch has
    // shown it; none where nothing else may launch the helper (tests).
    explicit AppDelegate(AppEnvironment environment,
                         std::unique_ptr<SingleInstance> instance = nullptr);
    ~AppDelegate() override;

    // Builds, in order: the menu-bar item, the window, the server (or the alert when it cannot be
    // made); then brings the window forward, which makes it a watcher of the player and so asks
    // for a first reading. The launch's tokens let the window take the focus (see
    // LaunchActivation).
    void applicationDidFinishLaunching(const LaunchTokens& launchTokens = {});
    // Closing the window never ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Stops the window's watching, the player's announcements, the listener and every event
    // stream, then the single instance, so that a launch from then on becomes the next helper;
    // from then on no reading reaches the application. Readings not yet started are
    // abandoned; one that runs is waited for (every system's reading ends within a short time
    // limit).
    void applicationWillTerminate();
    // The Dock icon was clicked: with the window off screen, shows it. Nothing before launch has
    // finished (the server alert may still be open).
    void applicationShouldHandleReopen();
    // The user may have come back from the system's settings: the checkbox shows the login
    // item's status again, and the player's permission is asked about again.
    void applicationDidBecomeActive();

    void showWindow();
    // As showWindow(), for a launch that gave tokens to bring the window forward with.
    void showWindowForLaunch(const LaunchTokens& tokens);
    void hideWindow();
    void openWebsite();
    void quit();

    // For tests: the core they watch the player and the server through.
    HelperCore& core() { return *core_; }

  signals:
    // Quitting has stopped the listener: the port is free for a helper that starts from now on.
    void stoppedServing();

  private:
    // Commands wait for launch to have shown the window; none follows the window once
    // termination has begun.
    enum class Phase { beforeLaunch, launching, running, terminating };

    void makeWindow();
    void serve();
    // Watches the player for the window while it is on screen; coming on screen reads at once.
    void followWindow();

    // Everything but the player, which the core owns.
    AppEnvironment environment_;
    std::unique_ptr<HelperCore> core_;
    // The way back to the main thread from the queues; closed once the application goes away.
    std::shared_ptr<MainThreadMailbox> mailbox_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<HelperWindow> window_;
    std::unique_ptr<WindowFollower> follower_;          // made with the window
    std::unique_ptr<StartAtLogin> startAtLogin_;        // made with the window
    std::unique_ptr<ApplicationHiding> hiding_;         // from launch on, where systems hide
    std::unique_ptr<ServingActivity> servingActivity_;  // while the server serves, where needed
    std::unique_ptr<SingleInstance> instance_;
    Phase phase_ = Phase::beforeLaunch;
};

}  // namespace hummingtide

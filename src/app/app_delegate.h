#pragma once

#include "app/app_environment.h"
#include "app/launch_request.h"
#include "app/main_thread_mailbox.h"
#include "playback/playback_watchers.h"
#include "server/helper_core.h"

#include <QObject>

#include <memory>

class QEvent;
class QLabel;
class QWidget;

namespace hummingtide {

class StartAtLogin;
class StatusItem;

// The application delegate: owns the helper's core (the playback service, its watchers and the
// server), the window and the menu-bar item, and answers every command. Lives on the main thread.
//
// The player is read for the window only while the window is on screen (shown, not minimized,
// the application not hidden): the window is then one of the playback watchers, beside the pages'
// event streams, and gets a reading when it comes on screen, one on each announced change and a
// confirming one every few seconds. Off screen the window asks for nothing.
class AppDelegate : public QObject {
    Q_OBJECT

  public:
    explicit AppDelegate(AppEnvironment environment);
    ~AppDelegate() override;

    // Builds, in order: the menu-bar item, the window, the server (or the alert when it cannot be
    // made); then brings the window forward, which makes it a watcher of the player and so asks
    // for a first reading. The launch's tokens let the window take the focus (see
    // LaunchActivation).
    void applicationDidFinishLaunching(const LaunchTokens& launchTokens = {});
    // Closing the window never ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Stops the window's watching, the player's announcements, the listener and every event
    // stream; from then on no reading reaches the application. Readings not yet started are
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

    HelperCore& core() { return *core_; }

  signals:
    // Quitting has stopped the listener: the port is free for a helper that starts from now on.
    void stoppedServing();

  protected:
    // Follows the window being shown and hidden. Without a tray, closing the window minimizes it,
    // so that it stays reachable.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setupWindow();
    bool windowOnScreen() const;
    // Watches the player for the window while it is on screen; coming on screen reads at once.
    void followWindow();
    // Shows a reading, on the main thread, from the playback queue where it was made.
    PlaybackWatchers::Delivery windowDelivery();
    void showServerNotRunning();
    void showReading(const PlaybackReading& reading);

    // Everything but the player, which the core owns.
    AppEnvironment environment_;
    std::unique_ptr<HelperCore> core_;
    // The readings' way back to the main thread; closed once the application goes away.
    std::shared_ptr<MainThreadMailbox> mailbox_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<StatusItem> statusItem_;
    QLabel* statusLabel_ = nullptr;  // owned by the window, as is the one below
    QLabel* songLabel_ = nullptr;
    std::unique_ptr<StartAtLogin> startAtLogin_;        // made with the window
    std::unique_ptr<WindowMinimizing> minimizing_;      // made with the window
    std::unique_ptr<ApplicationHiding> hiding_;         // from launch on
    std::unique_ptr<ServingActivity> servingActivity_;  // while the server serves
    bool hasTray_ = true;
    bool minimizeReported_ = true;
    bool following_ = false;  // launch has got as far as following the window
    bool launched_ = false;
    bool terminating_ = false;
    bool quitting_ = false;  // our own quit: the window's close must then go through
};

}  // namespace hummingtide

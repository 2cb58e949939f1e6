#pragma once

#include "app/alert_presenter.h"
#include "app/launch_request.h"
#include "app/main_thread_mailbox.h"
#include "app/url_opener.h"
#include "platform/activation.h"
#include "platform/application_hiding.h"
#include "platform/login_items.h"
#include "platform/serving_activity.h"
#include "platform/window_minimizing.h"
#include "playback/playback_watchers.h"
#include "playback/player_access.h"
#include "server/helper_core.h"
#include "server/server_port.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QCoreApplication;
class QEvent;
class QGuiApplication;
class QLabel;
class QWidget;

namespace hummingtide {

class SingleInstance;
class StartAtLogin;
class StatusItem;

// Whether the desktop has a tray or status-notifier host to show the menu-bar item.
bool desktopHasTray();

// What the application reaches outside itself.
struct AppEnvironment {
    std::unique_ptr<PlayerAccess> player;
    std::uint16_t serverPort = kServerPort;
    std::unique_ptr<AlertPresenter> alerts;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<LoginItems> loginItems;
    // Whether the desktop shows tray (menu-bar) items; asked once, at launch.
    std::function<bool()> trayAvailable = desktopHasTray;
    // Asked once, at launch.
    std::function<bool()> reportsMinimized = windowSystemReportsMinimized;
    std::function<void()> activate = activateApplication;
    std::function<std::unique_ptr<ApplicationHiding>(std::function<void()>)> watchHiding =
        watchApplicationHiding;
    // Taken once the server serves, given back at quit.
    std::function<std::unique_ptr<ServingActivity>()> beginServing = beginServingActivity;

    // The system's own services around `player`, which main makes first, before any thread
    // exists (it may read the environment).
    static AppEnvironment platform(std::unique_ptr<PlayerAccess> player);
};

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
    // stream; from then on no reading reaches the application.
    // Readings not yet started are abandoned; one that runs is waited for where the player query
    // has a short time limit (MPRIS), and left to finish on its own where it may take minutes.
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

    std::unique_ptr<HelperCore> core_;
    // The readings' way back to the main thread; closed once the application goes away.
    std::shared_ptr<MainThreadMailbox> mailbox_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<StatusItem> statusItem_;
    QLabel* statusLabel_ = nullptr;  // owned by the window, as are the two below
    QLabel* songLabel_ = nullptr;
    std::function<std::unique_ptr<ApplicationHiding>(std::function<void()>)> watchHiding_;
    std::unique_ptr<ApplicationHiding> hiding_;

    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<UrlOpener> urlOpener_;
    std::unique_ptr<LoginItems> loginItems_;
    std::unique_ptr<StartAtLogin> startAtLogin_;  // made with the window
    std::function<bool()> trayAvailable_;
    bool hasTray_ = true;
    std::function<bool()> reportsMinimized_;
    bool minimizeReported_ = true;
    std::unique_ptr<WindowMinimizing> minimizing_;  // made with the window
    std::function<void()> activate_;
    std::function<std::unique_ptr<ServingActivity>()> beginServing_;
    std::unique_ptr<ServingActivity> servingActivity_;  // while the server serves
    bool following_ = false;  // launch has got as far as following the window
    bool launched_ = false;
    bool terminating_ = false;
    bool quitting_ = false;  // our own quit: the window's close must then go through
};

// Makes `delegate` the application's delegate: it is told when the event loop has started and
// when the application is about to quit, and closing the last window does not quit. Once launch
// has built the window, later launches that `instance` hands over to bring it forward. The window
// is first shown with this launch's own `launchTokens`.
void installDelegate(QCoreApplication& application, AppDelegate& delegate,
                     SingleInstance* instance = nullptr, LaunchTokens launchTokens = {});

// Qt reports a click on the Dock icon as the application becoming active, delivered even when it
// already is; this passes it on as a reopen. Installed by installDelegate on macOS only: elsewhere
// the application also becomes active when a tray menu of its own opens, which must not bring the
// window.
void showWindowOnReopen(QGuiApplication& application, AppDelegate& delegate);

}  // namespace hummingtide

#pragma once

#include "app/alert_presenter.h"
#include "app/launch_request.h"
#include "app/main_thread_mailbox.h"
#include "app/url_opener.h"
#include "platform/activation.h"
#include "platform/application_hiding.h"
#include "platform/login_items.h"
#include "platform/player_announcements.h"
#include "platform/player_query.h"
#include "playback/playback_service.h"
#include "playback/playback_watchers.h"
#include "server/local_playback_server.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QCoreApplication;
class QEvent;
class QGuiApplication;
class QLabel;
class QTimer;
class QWidget;

namespace hummingtide {

class SingleInstance;
class StatusItem;

// Makes the loopback server over the watchers (and their playback service); throws when it cannot
// be made.
using ServerFactory =
    std::function<std::unique_ptr<LocalPlaybackServer>(std::shared_ptr<PlaybackWatchers>)>;

std::unique_ptr<LocalPlaybackServer> makeLoopbackServer(std::shared_ptr<PlaybackWatchers> watchers);

// Whether the desktop has a tray or status-notifier host to show the menu-bar item.
bool desktopHasTray();

// Whether the window system says when a window is minimized and when it comes back. Wayland's
// does not: Qt takes a minimize back as soon as it has asked for it.
bool windowSystemReportsMinimized();

// What the application reaches outside itself. The platform's own by default.
struct AppEnvironment {
    PlayerQueryFactory makePlayerQuery = makePlatformPlayerQuery;
    // Word from the player that it changed; nothing: the window learns of changes by its timer,
    // and event streams by their confirming readings.
    std::unique_ptr<PlayerAnnouncements> announcements;
    ServerFactory makeServer = makeLoopbackServer;
    std::unique_ptr<AlertPresenter> alerts;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<LoginItems> loginItems;
    // Whether the desktop shows tray (menu-bar) items; asked once, at launch.
    std::function<bool()> trayAvailable = desktopHasTray;
    // Asked once, at launch.
    std::function<bool()> reportsMinimized = windowSystemReportsMinimized;
    std::function<void()> activate = activateApplication;
    // Asked on the playback queue after an empty reading: whether the user refused this
    // application control of the player.
    std::function<bool()> playerRefused = [] { return false; };
    std::function<std::unique_ptr<ApplicationHiding>(std::function<void()>)> watchHiding =
        watchApplicationHiding;

    // `player` is made first thing in main, before any thread exists (it may read the
    // environment, which is changed later on the main thread).
    static AppEnvironment platform(PlayerAccess player = makePlatformPlayerAccess());
};

// The application delegate: owns the playback service, the server, the window, the menu-bar item
// and the refresh timer, and answers every command. Lives on the main thread.
//
// The player is read for the window only while the window is on screen (shown, not minimized,
// the application not hidden): once when it comes on screen, then every second and whenever the
// player announces a change (the window is then one of the playback watchers, beside the pages'
// event streams). Off screen the window asks for nothing.
class AppDelegate : public QObject {
    Q_OBJECT

  public:
    explicit AppDelegate(AppEnvironment environment = AppEnvironment::platform());
    ~AppDelegate() override;

    // Builds, in order: the menu-bar item, the window, the server (or the alert when it cannot be
    // made), the refresh timer; then brings the window forward, which asks for a first reading and
    // starts the timer. The launch's tokens let the window take the focus (see LaunchActivation).
    void applicationDidFinishLaunching(const LaunchTokens& launchTokens = {});
    // Closing the window never ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Stops the refresh timer, the player's announcements, the listener and every event stream;
    // from then on no reading reaches the application.
    // Readings not yet started are abandoned; one that runs is waited for where the player query
    // has a short time limit (MPRIS), and left to finish on its own where it may take minutes.
    void applicationWillTerminate();
    // The Dock icon was clicked: with the window off screen, shows it. Nothing before launch has
    // finished (the server alert may still be open).
    void applicationShouldHandleReopen();

    // Asks for a reading for the song line, unless the previous one has not started yet.
    void refreshPlayback();

    void showWindow();
    // As showWindow(), for a launch that gave tokens to bring the window forward with.
    void showWindowForLaunch(const LaunchTokens& tokens);
    void hideWindow();
    void openWebsite();
    void toggleStartup(QCheckBox* sender);
    void quit();

  signals:
    // Quitting has stopped the listener: the port is free for a helper that starts from now on.
    void stoppedServing();

  protected:
    // Follows the window on and off screen. Without a tray, closing the window minimizes it, so
    // that it stays reachable.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setupWindow();
    bool windowOnScreen() const;
    // Runs the timer while the window is on screen, and reads at once when it comes on screen.
    void followWindow();
    // Shows a reading, on the main thread, from the playback queue where it was made.
    PlaybackWatchers::Delivery windowDelivery();
    // The server, or nothing when it cannot be made (its port taken, for one).
    std::unique_ptr<LocalPlaybackServer> makeServerOrNothing();
    void showServerNotRunning();
    void showReading(const std::optional<PlaybackSnapshot>& reading, bool playerRefused);
    // A registration the system keeps waiting for the user's approval starts nothing at login.
    void askForApproval(QCheckBox& checkbox);

    std::shared_ptr<PlaybackService> playback_;
    // The refresh's way back to the main thread; closed once the application goes away.
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // The reading the last refresh waits for.
    PlaybackService::ReadingNumber refreshAnsweredBy_ = 0;
    std::unique_ptr<LocalPlaybackServer> server_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<StatusItem> statusItem_;
    QLabel* statusLabel_ = nullptr;  // owned by the window, as are the two below
    QLabel* songLabel_ = nullptr;
    QCheckBox* startupCheckbox_ = nullptr;
    QTimer* refreshTimer_ = nullptr;  // child of the delegate
    // Reads the player on its announcements for the window while it is on screen, and for the
    // server's event streams.
    std::shared_ptr<PlaybackWatchers> watchers_;
    bool watchingWindow_ = false;
    std::function<std::unique_ptr<ApplicationHiding>(std::function<void()>)> watchHiding_;
    std::unique_ptr<ApplicationHiding> hiding_;

    ServerFactory makeServer_;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<UrlOpener> urlOpener_;
    std::unique_ptr<LoginItems> loginItems_;
    std::function<bool()> trayAvailable_;
    bool hasTray_ = true;
    std::function<bool()> reportsMinimized_;
    bool minimizeReported_ = true;
    // Minimized where the window system never says so: the window counts as off screen until it
    // is activated again, the only sign there that it came back.
    bool minimizedUnreported_ = false;
    std::function<void()> activate_;
    std::function<bool()> playerRefused_;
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

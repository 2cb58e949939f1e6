#pragma once

#include "app/alert_presenter.h"
#include "app/helper_window.h"
#include "app/status_item.h"
#include "app/url_opener.h"
#include "platform/activation.h"
#include "platform/login_items.h"
#include "platform/player_automation.h"
#include "platform/player_query.h"
#include "playback/playback_service.h"
#include "server/local_playback_server.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace hummingtide {

// Makes the loopback server over the service; throws when it cannot be made.
using ServerFactory =
    std::function<std::unique_ptr<LocalPlaybackServer>(std::shared_ptr<PlaybackService>)>;

std::unique_ptr<LocalPlaybackServer> makeLoopbackServer(std::shared_ptr<PlaybackService> playback);

// What the application reaches outside itself. The platform's own by default.
struct AppEnvironment {
    PlayerQueryFactory makePlayerQuery = makePlatformPlayerQuery;
    ServerFactory makeServer = makeLoopbackServer;
    std::unique_ptr<AlertPresenter> alerts;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<LoginItems> loginItems;
    std::function<void()> activate = activateApplication;
    // Asked on the playback queue after an empty reading.
    std::function<bool()> playerRefused = playerAutomationRefused;

    static AppEnvironment platform();
};

// The application delegate: owns the playback service, the server, the window, the menu-bar item
// and the refresh timer, and answers every command. Lives on the main thread.
class AppDelegate : public QObject {
    Q_OBJECT

  public:
    explicit AppDelegate(AppEnvironment environment = AppEnvironment::platform());
    ~AppDelegate() override;

    // Builds, in order: the menu-bar item, the window, the server (or the alert when it cannot be
    // made), the refresh timer; then brings the window forward and asks for a first reading.
    void applicationDidFinishLaunching();
    // Closing the window never ends the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Stops the refresh timer and the listener.
    void applicationWillTerminate();
    // The Dock icon was clicked: with the window off screen, shows it. Nothing before launch has
    // finished (the server alert may still be open).
    void applicationShouldHandleReopen();

    void refreshPlayback();

    void showWindow();
    void hideWindow();
    void openWebsite();
    void toggleStartup(QCheckBox* sender);
    void quit();

    // Read access for whoever inspects the running application.
    QWidget* window() const { return window_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    const QTimer* refreshTimer() const { return refreshTimer_.get(); }
    LocalPlaybackServer* server() const { return server_.get(); }

  private:
    void setupWindow();
    // The server, or nothing when it cannot be made (its port taken, for one).
    std::unique_ptr<LocalPlaybackServer> makeServerOrNothing();
    void showReading(const std::optional<PlaybackSnapshot>& reading, bool playerRefused);
    // A registration the system keeps waiting for the user's approval starts nothing at login.
    void askForApproval(QCheckBox& checkbox);

    std::shared_ptr<PlaybackService> playback_;
    std::unique_ptr<LocalPlaybackServer> server_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<StatusItem> statusItem_;
    QLabel* statusLabel_ = nullptr;  // owned by the window, as are the two below
    QLabel* songLabel_ = nullptr;
    QCheckBox* startupCheckbox_ = nullptr;
    std::unique_ptr<QTimer> refreshTimer_;

    ServerFactory makeServer_;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<UrlOpener> urlOpener_;
    std::unique_ptr<LoginItems> loginItems_;
    std::function<void()> activate_;
    std::function<bool()> playerRefused_;
    bool launched_ = false;
};

// Makes `delegate` the application's delegate: it is told when the event loop has started and
// when the application is about to quit, and closing the last window does not quit.
void installDelegate(QCoreApplication& application, AppDelegate& delegate);

// Qt reports a click on the Dock icon as the application becoming active, delivered even when it
// already is; this passes it on as a reopen. Installed by installDelegate on macOS only, where no
// other activation (a tray menu's window, for one) comes in that way.
void showWindowOnReopen(QGuiApplication& application, AppDelegate& delegate);

}  // namespace hummingtide

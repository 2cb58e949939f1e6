#include "app/life/app_delegate.h"

#include "app/app_texts.h"
#include "app/life/window_follower.h"
#include "app/qt_text.h"
#include "app/required.h"
#include "app/system/start_at_login.h"
#include "app/tray/status_item.h"
#include "app/window/helper_window.h"
#include "app/window/theme.h"
#include "common/website.h"
#include "platform/window_system/launch_activation.h"

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include <cstdlib>
#include <utility>

namespace hummingtide {

namespace {

// The shared application object must exist wherever a command relies on it; its absence is a
// programming error.
void requireApplicationObject() {
    required(QCoreApplication::instance());
}

}  // namespace

AppDelegate::AppDelegate(AppEnvironment environment, std::unique_ptr<SingleInstance> instance)
    : environment_(std::move(environment)),
      core_(std::make_unique<HelperCore>(std::move(environment_.player), environment_.core)),
      mailbox_(std::make_shared<MainThreadMailbox>(*this)),
      instance_(std::move(instance)) {
    if (!environment_.complete()) {
        std::abort();
    }
}

AppDelegate::~AppDelegate() {
    mailbox_->close();
    follower_.reset();
    core_->stopServing();
}

void AppDelegate::applicationDidFinishLaunching(const LaunchTokens& launchTokens) {
    phase_ = Phase::launching;
    statusItem_ = std::make_unique<StatusItem>(
        accentColor(), StatusMenuCommands{.showWindow = [this] { showWindow(); },
                                          .openWebsite = [this] { openWebsite(); },
                                          .quit = [this] { quit(); }});
    makeWindow();
    serve();
    hiding_ = environment_.system->watchHiding([this] { followWindow(); });
    phase_ = Phase::running;
    // On screen, the window becomes a watcher, which asks for its first reading.
    showWindowForLaunch(launchTokens);
    // With the window in front, so that the alert has something to belong to.
    required(startAtLogin_.get()).adviseMoveWhereNoRegistrationLasts();
    if (instance_) {
        // Launch has shown the window; requests that came while it ran (during an alert, say)
        // needed nothing more.
        connect(instance_.get(), &SingleInstance::windowRequested, this,
                &AppDelegate::showWindowForLaunch);
    }
}

void AppDelegate::makeWindow() {
    const bool startsAtLogin = environment_.loginItems->status() == LoginItems::Status::enabled;
    window_ = std::make_unique<HelperWindow>(QApplication::windowIcon(), startsAtLogin,
                                             environment_.desktop->hasTray(),
                                             environment_.desktop->reportsMinimized());
    HelperWindow& window = *window_;
    follower_ = std::make_unique<WindowFollower>(core_->watchers(), window, mailbox_);
    startAtLogin_ = std::make_unique<StartAtLogin>(
        *environment_.loginItems, *environment_.desktop,
        [&window](bool startsAtLogin) { window.showStartsAtLogin(startsAtLogin); });
    connect(&window, &HelperWindow::websiteRequested, this, &AppDelegate::openWebsite);
    connect(&window, &HelperWindow::putAwayRequested, this, &AppDelegate::hideWindow);
    connect(&window, &HelperWindow::quitRequested, this, &AppDelegate::quit);
    connect(&window, &HelperWindow::startAtLoginClicked, this,
            [this](bool wanted) { startAtLogin_->clicked(wanted); });
    connect(&window, &HelperWindow::onScreenChanged, this, &AppDelegate::followWindow);
}

void AppDelegate::serve() {
    // A listener that fails later has said why on standard error; the window follows.
    const bool serving =
        core_->serve([mailbox = mailbox_, window = QPointer<HelperWindow>(window_.get())] {
            mailbox->post([window] {
                if (window) {
                    window->showStatus(fromUtf8(kServerNotRunningText));
                }
            });
        });
    if (!serving) {
        // The reason is not shown: the alert says what the user can do about it. The window must
        // not claim a helper that serves nothing.
        environment_.desktop->runAlert(fromUtf8(kHelperTitle), fromUtf8(kServerFailureText));
        window_->showStatus(fromUtf8(kServerNotRunningText));
        return;
    }
    servingActivity_ = environment_.system->beginServing();
    if (core_->server()->localhost() == LocalhostName::notServed) {
        // Another program holds [::1] at the port; pages that name localhost may reach it.
        window_->showStatus(fromUtf8(kLocalhostNotServedText));
    }
}

void AppDelegate::applicationShouldHandleReopen() {
    if (phase_ == Phase::running && !required(window_.get()).isVisible()) {
        showWindow();
    }
}

void AppDelegate::applicationDidBecomeActive() {
    if (phase_ != Phase::running) {
        return;
    }
    core_->playback().userMayHaveChangedPermissions();
    required(startAtLogin_.get()).showStatus();
}

void AppDelegate::applicationWillTerminate() {
    phase_ = Phase::terminating;
    hiding_.reset();
    core_->stopServing();
    if (instance_) {
        // The rest of quitting may wait for the player; a launch meanwhile takes over.
        instance_->stopListening();
    }
    emit stoppedServing();
    mailbox_->close();
    core_->stop();  // a reading ends within its time limit
    servingActivity_.reset();
}

void AppDelegate::followWindow() {
    if (phase_ != Phase::running) {
        return;
    }
    const bool onScreen = required(window_.get()).onScreen() && !(hiding_ && hiding_->hidden());
    WindowFollower& follower = required(follower_.get());
    if (onScreen == follower.watching()) {
        return;
    }
    if (onScreen) {
        // Before the reading that showing asks for.
        core_->playback().userMayHaveChangedPermissions();
        follower.watch();
        // The user may have changed the login item in the system's settings meanwhile.
        required(startAtLogin_.get()).showStatus();
    } else {
        follower.unwatch();
    }
}

void AppDelegate::showWindowForLaunch(const LaunchTokens& tokens) {
    const LaunchActivation activation(tokens, required(window_.get()));
    showWindow();
}

void AppDelegate::showWindow() {
    requireApplicationObject();
    HelperWindow& window = required(window_.get());
    // Raising a window does not activate the application on every platform; without this the
    // window can stay behind the application in front.
    environment_.system->activateApplication();
    window.bringForward();
    // Where the minimize went unreported, none of the above may have changed what Qt knows.
    followWindow();
}

void AppDelegate::hideWindow() {
    required(window_.get()).putAway();
}

void AppDelegate::openWebsite() {
    const QUrl address(fromUtf8(kWebsiteAddress), QUrl::StrictMode);
    if (!address.isValid()) {
        return;
    }
    environment_.desktop->openUrl(address);
}

void AppDelegate::quit() {
    requireApplicationObject();
    // Quitting closes every window first; that close must go through.
    if (window_) {
        window_->letClose();
    }
    QCoreApplication::quit();
}

}  // namespace hummingtide

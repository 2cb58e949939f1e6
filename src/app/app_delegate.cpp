#include "app/app_delegate.h"

#include "app/app_texts.h"
#include "app/helper_window.h"
#include "app/qt_text.h"
#include "app/required.h"
#include "app/screen_reader_announcement.h"
#include "app/song_line.h"
#include "app/start_at_login.h"
#include "app/status_item.h"
#include "app/theme.h"
#include "common/website.h"
#include "platform/application_hiding.h"
#include "platform/serving_activity.h"
#include "platform/window_system/launch_activation.h"
#include "platform/window_system/window_minimizing.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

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

AppDelegate::AppDelegate(AppEnvironment environment)
    : environment_(std::move(environment)),
      core_(std::make_unique<HelperCore>(std::move(environment_.player),
                                         CoreSettings{.port = environment_.serverPort})),
      mailbox_(std::make_shared<MainThreadMailbox>(*this)) {
    if (!environment_.complete()) {
        std::abort();
    }
}

AppDelegate::~AppDelegate() {
    // The window goes after this body; its last events must not reach a delegate half gone.
    minimizing_.reset();
    if (window_) {
        window_->removeEventFilter(this);
    }
    mailbox_->close();
    core_->stopServing();
}

void AppDelegate::applicationDidFinishLaunching(const LaunchTokens& launchTokens) {
    hasTray_ = environment_.trayAvailable();
    minimizeReported_ = environment_.reportsMinimized();
    statusItem_ = std::make_unique<StatusItem>(
        accentColor(), StatusMenuCommands{.showWindow = [this] { showWindow(); },
                                          .openWebsite = [this] { openWebsite(); },
                                          .quit = [this] { quit(); }});

    setupWindow();

    // A listener that fails later has said why on standard error; the window follows.
    const bool serving = core_->serve([mailbox = mailbox_, weakSelf = QPointer<AppDelegate>(this)] {
        mailbox->post([weakSelf] {
            if (AppDelegate* self = weakSelf.data()) {
                self->showServerNotRunning();
            }
        });
    });
    if (serving) {
        servingActivity_ = environment_.beginServing();
        if (core_->server()->localhost() == LocalhostName::notServed) {
            // Another program holds [::1] at the port; pages that name localhost may reach it.
            required(statusLabel_).setText(fromUtf8(kLocalhostNotServedText));
        }
    } else {
        // The reason is not shown: the alert says what the user can do about it.
        environment_.alerts->runAlert(fromUtf8(kHelperTitle), fromUtf8(kServerFailureText));
        showServerNotRunning();
    }

    hiding_ = environment_.watchHiding([this] { followWindow(); });
    following_ = true;
    // On screen, the window becomes a watcher, which asks for its first reading.
    showWindowForLaunch(launchTokens);
    launched_ = true;
    followWindow();
    // With the window in front, so that the alert has something to belong to.
    required(startAtLogin_.get()).adviseMoveWhereNoRegistrationLasts();
}

void AppDelegate::applicationShouldHandleReopen() {
    if (launched_ && !required(window_.get()).isVisible()) {
        showWindow();
    }
}

void AppDelegate::applicationDidBecomeActive() {
    if (!launched_ || terminating_) {
        return;
    }
    core_->playback().userMayHaveChangedPermissions();
    required(startAtLogin_.get()).showStatus();
}

void AppDelegate::applicationWillTerminate() {
    terminating_ = true;
    hiding_.reset();
    core_->stopServing();
    emit stoppedServing();
    mailbox_->close();
    core_->stop();  // a reading ends within its time limit
    servingActivity_.reset();
}

PlaybackWatchers::Delivery AppDelegate::windowDelivery() {
    // Runs on the playback queue and must not keep the delegate alive; the weak reference is only
    // resolved back on the main thread, and the mailbox lets nothing through once the application
    // has begun to go away.
    return [mailbox = mailbox_,
            weakSelf = QPointer<AppDelegate>(this)](const PlaybackReading& reading) {
        mailbox->post([weakSelf, reading] {
            if (AppDelegate* self = weakSelf.data()) {
                self->showReading(reading);
            }
        });
    };
}

bool AppDelegate::windowOnScreen() const {
    if (terminating_ || !window_) {
        return false;
    }
    return window_->isVisible() && !(minimizing_ && minimizing_->minimized()) &&
           !(hiding_ && hiding_->hidden());
}

void AppDelegate::followWindow() {
    if (!following_) {
        return;  // launch has not got that far
    }
    PlaybackWatchers& watchers = *core_->watchers();
    const bool onScreen = windowOnScreen();
    if (onScreen == watchers.watchingWindow()) {
        return;
    }
    if (onScreen) {
        // Before the reading that showing asks for.
        core_->playback().userMayHaveChangedPermissions();
        watchers.watchWindow(windowDelivery());
        // The user may have changed the login item in the system's settings meanwhile.
        required(startAtLogin_.get()).showStatus();
    } else {
        watchers.unwatchWindow();
    }
}

void AppDelegate::showServerNotRunning() {
    // The window must not claim a helper that serves nothing.
    required(statusLabel_).setText(fromUtf8(kServerNotRunningText));
}

void AppDelegate::showReading(const PlaybackReading& reading) {
    const QString text = songLineText(reading);
    showAndAnnounce(required(songLabel_), text, spokenSongLine(text));
}

void AppDelegate::showWindowForLaunch(const LaunchTokens& tokens) {
    const LaunchActivation activation(tokens, required(window_.get()));
    showWindow();
}

void AppDelegate::showWindow() {
    requireApplicationObject();
    QWidget& window = required(window_.get());
    // Raising a window does not activate the application on every platform; without this the
    // window can stay behind the application in front.
    environment_.activate();
    required(minimizing_.get()).showing();
    // A minimized window (the tray-less hide) comes back as well.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    // Where the minimize went unreported, none of the above may have changed what Qt knows.
    followWindow();
}

void AppDelegate::hideWindow() {
    QWidget& window = required(window_.get());
    if (hasTray_) {
        window.hide();
    } else {
        // Without a tray nothing could bring a hidden window back; the taskbar still can.
        window.showMinimized();
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Close:
            // Quitting closes every window first; that close must go through.
            if (!hasTray_ && !quitting_) {
                event->ignore();
                hideWindow();
                return true;
            }
            break;
        // The window's visibility is already the new one when these arrive; its state changes
        // reach followWindow through minimizing_.
        case QEvent::Show:
        case QEvent::Hide:
            followWindow();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::openWebsite() {
    const QUrl address(fromUtf8(kWebsiteAddress), QUrl::StrictMode);
    if (!address.isValid()) {
        return;
    }
    environment_.urlOpener->openUrl(address);
}

void AppDelegate::quit() {
    requireApplicationObject();
    quitting_ = true;
    QCoreApplication::quit();
}

void AppDelegate::setupWindow() {
    const bool startsAtLogin = environment_.loginItems->status() == LoginItems::Status::enabled;
    HelperWindow parts = buildHelperWindow(QApplication::windowIcon(), startsAtLogin);
    window_ = std::move(parts.window);
    required(window_.get());
    statusLabel_ = &required(parts.statusLabel);
    songLabel_ = &required(parts.songLabel);
    startAtLogin_ = std::make_unique<StartAtLogin>(*environment_.loginItems, *environment_.alerts,
                                                   required(parts.startupCheckbox));

    connect(parts.websiteButton, &QPushButton::clicked, this, &AppDelegate::openWebsite);
    connect(parts.hideButton, &QPushButton::clicked, this, &AppDelegate::hideWindow);
    // The menu's Quit key reaches only an open menu; in the window it quits as well, also where
    // no tray shows the menu.
    auto* quitKey = new QShortcut(quitShortcut(), window_.get());
    connect(quitKey, &QShortcut::activated, this, &AppDelegate::quit);
    // Escape puts the window away as the hide button does.
    auto* hideKey = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
    connect(hideKey, &QShortcut::activated, this, &AppDelegate::hideWindow);
    if (!hasTray_) {
        parts.hideButton->setText(fromUtf8(kMinimizeTitle));
    }
    window_->installEventFilter(this);
    minimizing_ =
        std::make_unique<WindowMinimizing>(*window_, minimizeReported_, [this] { followWindow(); });
    connect(parts.startupCheckbox, &QCheckBox::clicked, this, [this] { startAtLogin_->clicked(); });
}

}  // namespace hummingtide

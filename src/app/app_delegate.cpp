#include "app/app_delegate.h"

#include "app/app_texts.h"
#include "app/required.h"
#include "app/song_line.h"
#include "app/theme.h"
#include "common/website.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <utility>

namespace hummingtide {

namespace {

constexpr int kRefreshIntervalMs = 1000;

QCoreApplication& sharedApplication() {
    return required(QCoreApplication::instance());
}

}  // namespace

std::unique_ptr<LocalPlaybackServer> makeLoopbackServer(std::shared_ptr<PlaybackService> playback) {
    return std::make_unique<LocalPlaybackServer>(std::move(playback));
}

AppEnvironment AppEnvironment::platform() {
    AppEnvironment environment;
    environment.alerts = std::make_unique<MessageBoxAlertPresenter>();
    environment.urlOpener = std::make_unique<DesktopUrlOpener>();
    environment.loginItems = makePlatformLoginItems();
    return environment;
}

AppDelegate::AppDelegate(AppEnvironment environment)
    : playback_(PlaybackService::create(std::move(environment.makePlayerQuery))),
      makeServer_(std::move(environment.makeServer)),
      alerts_(std::move(environment.alerts)),
      urlOpener_(std::move(environment.urlOpener)),
      loginItems_(std::move(environment.loginItems)) {
    required(alerts_.get());
    required(urlOpener_.get());
    required(loginItems_.get());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    statusItem_ = std::make_unique<StatusItem>(
        accentColor(), StatusMenuCommands{.showWindow = [this] { showWindow(); },
                                          .openWebsite = [this] { openWebsite(); },
                                          .quit = [this] { quit(); }});

    setupWindow();

    server_ = makeServerOrNothing();
    if (server_) {
        server_->start();
    } else {
        // The reason is not shown: the alert says what the user can do about it.
        alerts_->runAlert(QString::fromUtf8(kHelperTitle), QString::fromUtf8(kServerFailureText));
    }

    refreshTimer_ = std::make_unique<QTimer>();
    refreshTimer_->setInterval(kRefreshIntervalMs);
    connect(refreshTimer_.get(), &QTimer::timeout, this, &AppDelegate::refreshPlayback);
    refreshTimer_->start();

    showWindow();
    refreshPlayback();
}

std::unique_ptr<LocalPlaybackServer> AppDelegate::makeServerOrNothing() {
    try {
        return makeServer_(playback_);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void AppDelegate::applicationWillTerminate() {
    if (refreshTimer_) {
        refreshTimer_->stop();
    }
    if (server_) {
        server_->cancel();
    }
}

void AppDelegate::refreshPlayback() {
    // The completion runs on the playback queue and must not keep the delegate alive; the weak
    // reference is only resolved back on the main thread.
    QPointer<AppDelegate> weakSelf(this);
    playback_->getPlayback([weakSelf](std::optional<PlaybackSnapshot> reading) {
        // A reading that outlives the application has nowhere to go.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [weakSelf, reading = std::move(reading)] {
                if (AppDelegate* self = weakSelf.data()) {
                    self->showReading(reading);
                }
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::showReading(const std::optional<PlaybackSnapshot>& reading) {
    required(songLabel_).setText(songLineText(reading));
}

void AppDelegate::showWindow() {
    sharedApplication();
    QWidget& window = required(window_.get());
    window.show();
    window.raise();
    window.activateWindow();
}

void AppDelegate::hideWindow() {
    required(window_.get()).hide();
}

void AppDelegate::openWebsite() {
    const QUrl address(
        QString::fromUtf8(kWebsiteAddress.data(), static_cast<qsizetype>(kWebsiteAddress.size())),
        QUrl::StrictMode);
    if (!address.isValid()) {
        return;
    }
    urlOpener_->openUrl(address);
}

void AppDelegate::toggleStartup(QCheckBox* sender) {
    QCheckBox& checkbox = required(sender);
    const bool accepted = checkbox.isChecked() ? loginItems_->registerLoginItem()
                                               : loginItems_->unregisterLoginItem();
    if (accepted) {
        return;
    }
    // Undo the click; the system's reason is not shown.
    checkbox.setChecked(!checkbox.isChecked());
    alerts_->runAlert(QString::fromUtf8(kHelperTitle), QString::fromUtf8(kLoginItemFailureText));
}

void AppDelegate::quit() {
    sharedApplication();
    QCoreApplication::quit();
}

void AppDelegate::setupWindow() {
    const bool startsAtLogin = loginItems_->status() == LoginItems::Status::enabled;
    HelperWindow parts = buildHelperWindow(QApplication::windowIcon(), startsAtLogin);
    window_ = std::move(parts.window);
    required(window_.get());
    statusLabel_ = &required(parts.statusLabel);
    songLabel_ = &required(parts.songLabel);
    startupCheckbox_ = &required(parts.startupCheckbox);

    connect(parts.websiteButton, &QPushButton::clicked, this, &AppDelegate::openWebsite);
    connect(parts.hideButton, &QPushButton::clicked, this, &AppDelegate::hideWindow);
    QCheckBox* checkbox = startupCheckbox_;
    connect(checkbox, &QCheckBox::clicked, this, [this, checkbox] { toggleStartup(checkbox); });
}

void installDelegate(QCoreApplication& application, AppDelegate& delegate) {
    if (auto* guiApplication = qobject_cast<QGuiApplication*>(&application)) {
        guiApplication->setQuitOnLastWindowClosed(
            AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
}

}  // namespace hummingtide

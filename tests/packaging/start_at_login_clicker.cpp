// Preloaded (LD_PRELOAD) into an installed hummingtide-helper: once the window shows its "Start at
// login" checkbox, clicks it as a user would, so that the installed program itself writes its
// autostart entry. Says so on standard error before it clicks.

#include <QAbstractButton>
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QAbstractButton* shownStartupCheckbox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* checkbox = window->findChild<QAbstractButton*>(QStringLiteral("startupCheckbox"));
        if (checkbox != nullptr && checkbox->isVisible()) {
            return checkbox;
        }
    }
    return nullptr;
}

void clickStartAtLoginOnceShown() {
    QCoreApplication* application = QCoreApplication::instance();
    // Runs while the application object is still being built: start polling from its event loop.
    QMetaObject::invokeMethod(
        application,
        [application] {
            auto* poll = new QTimer(application);
            poll->setInterval(50);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] {
                QAbstractButton* checkbox = shownStartupCheckbox();
                if (checkbox == nullptr) {
                    return;
                }
                poll->stop();
                poll->deleteLater();
                if (!checkbox->isChecked()) {
                    std::fputs("start-at-login-clicker: clicking\n", stderr);
                    checkbox->click();
                }
            });
            poll->start();
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(clickStartAtLoginOnceShown)

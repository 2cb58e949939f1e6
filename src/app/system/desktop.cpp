#include "app/system/desktop.h"

#include "platform/window_system/window_minimizing.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace hummingtide {

namespace {

class QtDesktop final : public Desktop {
  public:
    void runAlert(const QString& messageText, const QString& informativeText) override {
        QMessageBox alert;
        alert.setWindowTitle(messageText);
        alert.setText(messageText);
        alert.setInformativeText(informativeText);
        alert.exec();
    }

    // Whether a browser opened is not reported anywhere.
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }

    bool hasTray() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    bool reportsMinimized() override { return windowSystemReportsMinimized(); }
};

}  // namespace

std::unique_ptr<Desktop> makeQtDesktop() {
    return std::make_unique<QtDesktop>();
}

}  // namespace hummingtide

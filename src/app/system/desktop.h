#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace hummingtide {

// What the desktop does for the shell through Qt, the same on every system (what differs between
// systems is platform/system.h). Main thread; tests give a stand-in.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Shows a modal alert and returns once the user has dismissed it.
    virtual void runAlert(const QString& messageText, const QString& informativeText) = 0;
    // Opens an address with the user's default handler (the web browser for https).
    virtual void openUrl(const QUrl& url) = 0;
    // Whether the desktop shows tray (menu-bar) items.
    virtual bool hasTray() = 0;
    // Whether the window system says when a window is minimized (see WindowMinimizing).
    virtual bool reportsMinimized() = 0;
};

// Qt's message box, QDesktopServices, QSystemTrayIcon and the window system's own report.
std::unique_ptr<Desktop> makeQtDesktop();

}  // namespace hummingtide

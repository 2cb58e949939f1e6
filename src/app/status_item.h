#pragma once

#include <QAction>
#include <QColor>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace hummingtide {

// What the menu-bar item's menu asks the application to do.
struct StatusMenuCommands {
    std::function<void()> showWindow;
    std::function<void()> openWebsite;
    std::function<void()> quit;
};

// The platform's shortcut for quitting an application.
QKeySequence quitShortcut();

// The menu-bar (tray) item: a filled circle in the accent colour and its four-entry menu. It is
// created even where the desktop has no tray; the menu then simply cannot be reached there.
class StatusItem {
  public:
    StatusItem(const QColor& tint, StatusMenuCommands commands);
    ~StatusItem();

    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    const QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    QSystemTrayIcon& trayIcon() { return *trayIcon_; }
    const QMenu& menu() const { return *menu_; }

  private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;  // declared last: it refers to the menu
};

}  // namespace hummingtide

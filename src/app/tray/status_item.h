#pragma once

#include <QColor>
#include <QKeySequence>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace hummingtide {

// What the menu-bar item's menu asks the application to do.
struct StatusMenuCommands {
    std::function<void()> showWindow;
    std::function<void()> openWebsite;
    std::function<void()> quit;
};

// The platform's shortcut for quitting an application.
QKeySequence quitShortcut();

// The menu-bar (tray) item: a filled circle in the accent colour, named "Hummingtide", and its
// menu "statusMenu" (open the window, open the website, a separator, quit), a top-level widget
// that also owns the item. It is created even
// where the desktop has no tray; the menu then simply cannot be reached there.
class StatusItem {
  public:
    StatusItem(const QColor& tint, StatusMenuCommands commands);
    ~StatusItem();

    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

  private:
    std::unique_ptr<QMenu> menu_;
};

}  // namespace hummingtide

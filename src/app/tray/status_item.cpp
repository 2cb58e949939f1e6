#include "app/tray/status_item.h"

#include "app/app_texts.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <initializer_list>
#include <utility>

namespace hummingtide {

namespace {

QAction* addCommand(QMenu& menu, const char* title, std::function<void()> command) {
    QAction* action = menu.addAction(QString::fromUtf8(title));
    // Kept in this menu: on macOS a "Quit" entry would otherwise move to the application menu.
    action->setMenuRole(QAction::NoRole);
    QObject::connect(action, &QAction::triggered, &menu,
                     [command = std::move(command)] { command(); });
    return action;
}

// A filled circle in `tint` on a transparent square: one colour, as menu bars and trays show their
// items, and so a symbol of its own rather than the application's icon made small.
QIcon statusItemSymbol(const QColor& tint) {
    QIcon icon;
    for (const int size : {16, 22, 32, 44, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        // The symbol sits inside the square with the margin a menu-bar glyph has.
        const qreal diameter = size * 0.625;
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), diameter / 2.0, diameter / 2.0);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QKeySequence quitShortcut() {
    // "q" with the primary modifier (Command on macOS) where the platform names no binding of its
    // own, as on desktops without a platform theme.
    const QKeySequence platformQuit(QKeySequence::Quit);
    return platformQuit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : platformQuit;
}

StatusItem::StatusItem(const QColor& tint, StatusMenuCommands commands)
    : menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("statusMenu"));
    // Owned by the menu, which it refers to.
    auto* trayIcon = new QSystemTrayIcon(menu_.get());
    trayIcon->setIcon(statusItemSymbol(tint));
    // Read out by screen readers and shown on hover; the symbol alone says nothing.
    trayIcon->setToolTip(QString::fromUtf8(kStatusItemName));

    addCommand(*menu_, kShowWindowTitle, std::move(commands.showWindow));
    addCommand(*menu_, kOpenWebsiteTitle, std::move(commands.openWebsite));
    menu_->addSeparator();
    QAction* quit = addCommand(*menu_, kQuitTitle, std::move(commands.quit));
    quit->setShortcut(quitShortcut());

    trayIcon->setContextMenu(menu_.get());
#if !defined(Q_OS_MACOS)
    // Tray hosts on Linux open the menu on a secondary click only and report a primary click as
    // activation; clicking the item opens the menu, as a menu-bar item does.
    QObject::connect(trayIcon, &QSystemTrayIcon::activated, menu_.get(),
                     [menu = menu_.get()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && !menu->isVisible()) {
                             menu->popup(QCursor::pos());
                         }
                     });
#endif
    trayIcon->show();
}

StatusItem::~StatusItem() = default;

}  // namespace hummingtide

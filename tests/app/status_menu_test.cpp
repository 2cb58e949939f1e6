#include "app/window/theme.h"
#include "launched_helper.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>

namespace hummingtide::testing {
namespace {

class StatusMenuTest : public LaunchedHelper {
  protected:
    static QList<QAction*> entries() { return statusMenu().actions(); }
    void choose(int entry) const { entries().at(entry)->trigger(); }
};

TEST_F(StatusMenuTest, HasFourEntriesInOrderWithQuitOnThePlatformShortcut) {
    launch();
    const QList<QAction*> items = entries();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Open Hummingtide Helper"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Open Hummingtide Website"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Quit"));

    const QKeySequence platformQuit(QKeySequence::Quit);
    EXPECT_EQ(items[3]->shortcut(),
              platformQuit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : platformQuit);
    for (const int plain : {0, 1}) {
        EXPECT_TRUE(items[plain]->shortcut().isEmpty());
    }
    EXPECT_EQ(statusItem().contextMenu(), &statusMenu());
}

TEST_F(StatusMenuTest, ItemIsNamedHummingtide) {
    launch();
    EXPECT_EQ(statusItem().toolTip(), QStringLiteral("Hummingtide"));
}

#if !defined(Q_OS_MACOS)
TEST_F(StatusMenuTest, ClickOnTheItemOpensItsMenu) {
    launch();
    QSystemTrayIcon& item = statusItem();
    const QMenu& menu = statusMenu();
    emit item.activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu.isVisible()) << "the tray host opens the menu itself on a secondary click";
    emit item.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.isVisible());
}
#endif

TEST_F(StatusMenuTest, SymbolIsAFilledAccentCircle) {
    launch();
    const QImage symbol = statusItem().icon().pixmap(32, 32).toImage();
    ASSERT_FALSE(symbol.isNull());
    EXPECT_EQ(symbol.pixelColor(16, 16), accentColor());
    EXPECT_EQ(symbol.pixelColor(0, 0).alpha(), 0);
}

TEST_F(StatusMenuTest, HideCloseAndShowKeepTheSameWindowAndItsSongLine) {
    fakes.player.play({.name = "Title", .artists = "Artist"});
    launch();
    ASSERT_TRUE(songLineBecomes(QStringLiteral("Artist\nTitle")));
    QWidget* const shown = &window();
    const QPointer<QLabel> label = &songLabel();
    fakes.player.stop();  // readings from here on would change the line

    QPushButton& hideButton = part<QPushButton>("hideButton");
    EXPECT_EQ(hideButton.text(), QStringLiteral("&Hide to menu bar"));
    hideButton.click();
    EXPECT_FALSE(shown->isVisible());
    choose(0);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(&window(), shown);

    shown->close();
    EXPECT_FALSE(shown->isVisible());
    ASSERT_FALSE(label.isNull());
    choose(0);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(&window(), shown);
    EXPECT_EQ(&songLabel(), label.data());
    EXPECT_TRUE(processEventsUntil([&] { return shown->isActiveWindow(); }));

    // Showing a visible window again only brings it forward.
    choose(0);
    EXPECT_TRUE(shown->isVisible());
}

TEST_F(StatusMenuTest, WithoutATrayHideAndCloseMinimizeAndShowRestores) {
    fakes.desktop->hasTray = false;
    launch();
    QWidget& shown = window();
    QPushButton& hideButton = part<QPushButton>("hideButton");
    EXPECT_EQ(hideButton.text(), QStringLiteral("&Minimize"));

    const auto minimizedNotHidden = [&] { return shown.isVisible() && shown.isMinimized(); };
    hideButton.click();
    EXPECT_TRUE(minimizedNotHidden());
    choose(0);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(shown.isMinimized());

    EXPECT_FALSE(shown.close());
    EXPECT_TRUE(minimizedNotHidden());
    choose(0);
    EXPECT_FALSE(shown.isMinimized());
    EXPECT_TRUE(processEventsUntil([&] { return shown.isActiveWindow(); }));
}

TEST_F(StatusMenuTest, MenuAndWindowOpenTheWebsiteAndChangeNothingElse) {
    launch();
    choose(1);
    part<QPushButton>("websiteButton").click();
    const QUrl website(QStringLiteral("https://hummingtide.app/"));
    EXPECT_EQ(fakes.desktop->opened, (std::vector<QUrl>{website, website}));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

}  // namespace
}  // namespace hummingtide::testing

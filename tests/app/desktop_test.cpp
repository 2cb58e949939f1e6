/*
 * Runs a real alert and checks that both texts appear in a modal message box, with a repeating
 * timer standing in for the user.
 */
#include "app/system/desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace hummingtide::testing {
namespace {

TEST(QtDesktop, ShowsAnAlertsTwoTextsModallyUntilDismissed) {
    QString shownText;
    QString shownInformativeText;
    bool wasModal = false;
    // Plays the user: reads the alert that is up, then dismisses it.
    QTimer dismisser;
    dismisser.setInterval(10);
    QObject::connect(&dismisser, &QTimer::timeout, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick that comes before the box is up finds no modal widget and leaves the work to the
        // next one.
        if (alert == nullptr) {
            return;
        }
        shownText = alert->text();
        shownInformativeText = alert->informativeText();
        wasModal = alert->isModal();
        alert->accept();
    });
    // Must run before the alert, because runAlert comes back only after something accepts the box.
    dismisser.start();

    makeQtDesktop()->runAlert(QStringLiteral("Hummingtide Helper"),
                              QStringLiteral("Something could not be done."));

    EXPECT_EQ(shownText, QStringLiteral("Hummingtide Helper"));
    EXPECT_EQ(shownInformativeText, QStringLiteral("Something could not be done."));
    EXPECT_TRUE(wasModal);
}

}  // namespace
}  // namespace hummingtide::testing

#pragma once

#include "app_test_support.h"

#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace hummingtide::testing {

// A delegate over fakes; tests set the fakes up, then launch it.
class LaunchedHelper : public ::testing::Test {
  protected:
    void TearDown() override {
        // Readings still held in the stand-in would otherwise keep the playback queue waiting.
        fakes.player.release();
    }

    AppDelegate& make() {
        delegate = std::make_unique<AppDelegate>(fakeEnvironment(fakes));
        return *delegate;
    }

    AppDelegate& launch() {
        if (!delegate) {
            make();
        }
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // The application's one window, menu-bar item and menu, as built at launch.
    static QWidget& window() { return topLevel("helperWindow"); }
    static QMenu& statusMenu() { return static_cast<QMenu&>(topLevel("statusMenu")); }
    static QSystemTrayIcon& statusItem() {
        auto* item = statusMenu().findChild<QSystemTrayIcon*>();
        if (item == nullptr) {
            ADD_FAILURE() << "no menu-bar item";
            std::abort();
        }
        return *item;
    }
    // Whether the window is among the player's watchers: read on announcements and confirmed.
    bool watchingWindow() const { return delegate->core().watchers()->watchingWindow(); }

    static QWidget& topLevel(const char* objectName) {
        QWidget* widget = topLevelWidget(objectName);
        if (widget == nullptr) {
            ADD_FAILURE() << "not exactly one " << objectName;
            std::abort();
        }
        return *widget;
    }

    template <typename Widget>
    static Widget& part(const char* objectName) {
        auto* widget = window().findChild<Widget*>(QString::fromLatin1(objectName));
        if (widget == nullptr) {
            ADD_FAILURE() << "no " << objectName << " in the window";
            std::abort();
        }
        return *widget;
    }

    static QLabel& songLabel() { return part<QLabel>("songLabel"); }

    ::testing::AssertionResult songLineBecomes(
        const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        if (processEventsUntil([&] { return songLabel().text() == text; }, limit)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the song line is \"" << songLabel().text().toStdString() << "\", not \""
               << text.toStdString() << "\"";
    }

    // The player says it changed, as one announcement of its own: a reading that would wait for
    // the end of a burst of announcements (one too soon after the last) runs at once.
    void announceChange() {
        fakes.player.announce();
        fakes.burst.runOut(delegate->core().playback().queue());
    }

    Fakes fakes;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace hummingtide::testing

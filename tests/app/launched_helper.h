#pragma once

#include "app_test_support.h"

#include <QLabel>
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

    template <typename Widget>
    Widget& part(const char* objectName) const {
        auto* widget = delegate->window()->findChild<Widget*>(QString::fromLatin1(objectName));
        if (widget == nullptr) {
            ADD_FAILURE() << "no " << objectName << " in the window";
            std::abort();
        }
        return *widget;
    }

    QLabel& songLabel() const { return part<QLabel>("songLabel"); }

    bool songLineBecomes(const QString& text) const {
        return processEventsUntil([&] { return songLabel().text() == text; });
    }

    Fakes fakes;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace hummingtide::testing

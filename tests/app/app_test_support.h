#pragma once

#include <gtest/gtest.h>

#include "app/life/app_delegate.h"
#include "app/life/delegate_installation.h"
#include "support/manual_loop_timer.h"
#include "support/stand_in_player.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace hummingtide::testing {

struct RecordedAlert {
    QString messageText;
    QString informativeText;
    friend bool operator==(const RecordedAlert&, const RecordedAlert&) = default;
    friend void PrintTo(const RecordedAlert& alert, std::ostream* out) {
        *out << '"' << alert.messageText.toStdString() << "\" / \""
             << alert.informativeText.toStdString() << '"';
    }
};

// What the stand-in desktop reports at launch, and what it was asked to show and open.
struct FakeDesktop {
    bool hasTray = true;
    bool reportsMinimized = true;  // false: as on Wayland
    std::vector<RecordedAlert> alerts;
    std::function<void()> whileAlertShown;  // runs as if the user looked at the alert
    std::vector<QUrl> opened;
};

class FakeLoginItems final : public LoginItems {
  public:
    Status status() const override { return reportedStatus; }
    bool registerLoginItem() override;
    bool unregisterLoginItem() override;
    void openSystemSettingsLoginItems() override { calls.emplace_back("openSettings"); }
    AppLocation appLocation() const override { return location; }

    Status reportedStatus = Status::notRegistered;
    Status statusAfterRegister =
        Status::enabled;  // what the system reports once a register is accepted
    bool accepts = true;
    AppLocation location = AppLocation::installed;
    std::vector<std::string> calls;  // "register" / "unregister" / "openSettings"
};

// What the stand-in system counts.
struct FakePlatform {
    int activations = 0;
    std::function<void()> whileActivating;
    int servingActivitiesBegun = 0;
    int servingActivitiesHeld = 0;
};

// A player that is running with no current track until a test plays one.
inline StandInPlayer runningWithoutTrack() {
    StandInPlayer player;
    player.stop();
    return player;
}

// The fakes a delegate is built with; the pointers stay valid while the delegate lives.
struct Fakes {
    StandInPlayer player = runningWithoutTrack();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();  // a new one each build
    FakeLoginItems* loginItems = nullptr;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    // The watchers' waits, run out when a test says: no confirming reading and no reading at the
    // end of a burst comes by itself.
    ManualLoopTimer confirming;
    ManualLoopTimer burst;
};

// An environment of fakes whose server listens on a free loopback port. It refers to `fakes`.
AppEnvironment fakeEnvironment(Fakes& fakes);

// The application's top-level widget of that object name ("helperWindow", "statusMenu"), or null.
QWidget* topLevelWidget(const char* objectName);

// Processes events until `condition` holds; false when `timeout` passes first.
::testing::AssertionResult processEventsUntil(
    const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// True when something accepts TCP connections on 127.0.0.1:`port`.
bool acceptsConnections(std::uint16_t port);

}  // namespace hummingtide::testing

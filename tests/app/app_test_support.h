#pragma once

#include "app/app_delegate.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hummingtide::testing {

// A stand-in player answering every reading with the track it currently holds, or with nothing.
// Readings can be held back to see what happens while one is in progress.
class StandInPlayer : public std::enable_shared_from_this<StandInPlayer> {
  public:
    static std::shared_ptr<StandInPlayer> create() { return std::make_shared<StandInPlayer>(); }

    void play(std::string artists, std::string name);
    void stop();

    // While held, readings wait inside the query until released.
    void hold();
    void release();

    int readings() const;
    bool waitForReadings(int count, std::chrono::milliseconds timeout) const;

    PlayerQueryFactory factory();

    // One reading, as the player query makes it.
    std::optional<PlayerReply> answer();

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<std::pair<std::string, std::string>> track_;
    bool held_ = false;
    int readings_ = 0;
};

struct RecordedAlert {
    QString messageText;
    QString informativeText;
    friend bool operator==(const RecordedAlert&, const RecordedAlert&) = default;
};

class RecordingAlerts final : public AlertPresenter {
  public:
    void runAlert(const QString& messageText, const QString& informativeText) override;

    std::vector<RecordedAlert> alerts;
    std::function<void()> whileShown;  // runs as if the user looked at the alert
};

class RecordingUrlOpener final : public UrlOpener {
  public:
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

class FakeLoginItems final : public LoginItems {
  public:
    Status status() const override { return reportedStatus; }
    bool registerLoginItem() override;
    bool unregisterLoginItem() override;

    Status reportedStatus = Status::notRegistered;
    bool accepts = true;
    std::vector<std::string> calls;  // "register" / "unregister"
};

// The fakes a delegate is built with; the pointers stay valid while the delegate lives.
struct Fakes {
    std::shared_ptr<StandInPlayer> player = StandInPlayer::create();
    RecordingAlerts* alerts = nullptr;
    RecordingUrlOpener* urlOpener = nullptr;
    FakeLoginItems* loginItems = nullptr;
    bool trayAvailable = true;  // what the desktop reports at launch
};

// An environment of fakes whose server listens on a free loopback port. It refers to `fakes`.
AppEnvironment fakeEnvironment(Fakes& fakes);

// The application's top-level widget of that object name ("helperWindow", "statusMenu"), or null.
QWidget* topLevelWidget(const char* objectName);

// Processes events until `condition` holds; false when `timeout` passes first.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// True when something accepts TCP connections on 127.0.0.1:`port`.
bool acceptsConnections(std::uint16_t port);

}  // namespace hummingtide::testing

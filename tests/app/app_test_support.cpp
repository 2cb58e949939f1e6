#include "app_test_support.h"

#include "loopback_client.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace hummingtide::testing {

namespace {

class StandInQuery final : public PlayerQuery {
  public:
    explicit StandInQuery(std::shared_ptr<StandInPlayer> player) : player_(std::move(player)) {}
    std::optional<PlayerReply> execute() override { return player_->answer(); }

  private:
    std::shared_ptr<StandInPlayer> player_;
};

ReplyItem text(std::string value) {
    return ReplyItem{.text = std::move(value), .number = 0.0, .flag = false};
}

}  // namespace

void StandInPlayer::play(std::string artists, std::string name) {
    std::lock_guard lock(mutex_);
    track_ = std::make_pair(std::move(artists), std::move(name));
}

void StandInPlayer::stop() {
    std::lock_guard lock(mutex_);
    track_.reset();
}

void StandInPlayer::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void StandInPlayer::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

int StandInPlayer::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

bool StandInPlayer::waitForReadings(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return readings_ >= count; });
}

std::optional<PlayerReply> StandInPlayer::answer() {
    std::unique_lock lock(mutex_);
    ++readings_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    if (!track_) {
        return PlayerReply{};
    }
    const auto& [artists, name] = *track_;
    return PlayerReply{text("spotify:track:4uLU6hMCjMI75M1A2tKUQC"),
                       text(name),
                       text(artists),
                       text("Album"),
                       ReplyItem{.text = std::nullopt, .number = 200000.0, .flag = false},
                       ReplyItem{.text = std::nullopt, .number = 12.5, .flag = false},
                       ReplyItem{.text = std::nullopt, .number = 0.0, .flag = true}};
}

PlayerQueryFactory StandInPlayer::factory() {
    return [player = shared_from_this()]() -> std::unique_ptr<PlayerQuery> {
        return std::make_unique<StandInQuery>(player);
    };
}

void RecordingAlerts::runAlert(const QString& messageText, const QString& informativeText) {
    alerts.push_back({messageText, informativeText});
    if (whileShown) {
        whileShown();
    }
}

bool FakeLoginItems::registerLoginItem() {
    calls.emplace_back("register");
    return accepts;
}

bool FakeLoginItems::unregisterLoginItem() {
    calls.emplace_back("unregister");
    return accepts;
}

AppEnvironment fakeEnvironment(Fakes& fakes) {
    AppEnvironment environment;
    environment.makePlayerQuery = fakes.player->factory();
    environment.makeServer = [](std::shared_ptr<PlaybackService> playback) {
        return std::make_unique<LocalPlaybackServer>(std::move(playback), 0);
    };
    auto alerts = std::make_unique<RecordingAlerts>();
    auto urlOpener = std::make_unique<RecordingUrlOpener>();
    auto loginItems = std::make_unique<FakeLoginItems>();
    fakes.alerts = alerts.get();
    fakes.urlOpener = urlOpener.get();
    fakes.loginItems = loginItems.get();
    environment.alerts = std::move(alerts);
    environment.urlOpener = std::move(urlOpener);
    environment.loginItems = std::move(loginItems);
    environment.trayAvailable = [&fakes] { return fakes.trayAvailable; };
    return environment;
}

QWidget* topLevelWidget(const char* objectName) {
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName)) {
            if (found != nullptr) {
                return nullptr;  // ambiguous: a test left one behind
            }
            found = widget;
        }
    }
    return found;
}

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool acceptsConnections(std::uint16_t port) {
    return !tryConnect("127.0.0.1", port);
}

}  // namespace hummingtide::testing

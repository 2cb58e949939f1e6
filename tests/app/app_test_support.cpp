#include "app_test_support.h"

#include "loopback_client.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace hummingtide::testing {

bool FakeLoginItems::registerLoginItem() {
    calls.emplace_back("register");
    if (accepts) {
        reportedStatus = statusAfterRegister;
    }
    return accepts;
}

bool FakeLoginItems::unregisterLoginItem() {
    calls.emplace_back("unregister");
    if (accepts) {
        reportedStatus = Status::notRegistered;
    }
    return accepts;
}

namespace {

class StandInDesktop final : public Desktop {
  public:
    explicit StandInDesktop(std::shared_ptr<FakeDesktop> desktop) : desktop_(std::move(desktop)) {}

    void runAlert(const QString& messageText, const QString& informativeText) override {
        desktop_->alerts.push_back({messageText, informativeText});
        if (desktop_->whileAlertShown) {
            desktop_->whileAlertShown();
        }
    }
    void openUrl(const QUrl& url) override { desktop_->opened.push_back(url); }
    bool hasTray() override { return desktop_->hasTray; }
    bool reportsMinimized() override { return desktop_->reportsMinimized; }

  private:
    std::shared_ptr<FakeDesktop> desktop_;
};

class FakeServingActivity final : public ServingActivity {
  public:
    explicit FakeServingActivity(std::shared_ptr<FakePlatform> platform)
        : platform_(std::move(platform)) {
        ++platform_->servingActivitiesBegun;
        ++platform_->servingActivitiesHeld;
    }
    FakeServingActivity(const FakeServingActivity&) = delete;
    FakeServingActivity& operator=(const FakeServingActivity&) = delete;
    ~FakeServingActivity() override { --platform_->servingActivitiesHeld; }

  private:
    std::shared_ptr<FakePlatform> platform_;
};

// The system as the tests see it: activations and serving activities counted, nothing hidden; the
// player and the login items are the environment's own stand-ins.
class FakeSystem final : public System {
  public:
    explicit FakeSystem(std::shared_ptr<FakePlatform> platform) : platform_(std::move(platform)) {}

    std::unique_ptr<PlayerAccess> playerAccess() override { return nullptr; }
    std::unique_ptr<LoginItems> loginItems() override { return nullptr; }
    void useDarkAppearance() override {}
    void activateApplication() override {
        ++platform_->activations;
        if (platform_->whileActivating) {
            platform_->whileActivating();
        }
    }
    std::unique_ptr<ApplicationHiding> watchHiding(std::function<void()> /*changed*/) override {
        return nullptr;
    }
    std::unique_ptr<ServingActivity> beginServing() override {
        return std::make_unique<FakeServingActivity>(platform_);
    }

  private:
    std::shared_ptr<FakePlatform> platform_;
};

}  // namespace

AppEnvironment fakeEnvironment(Fakes& fakes) {
    AppEnvironment environment;
    environment.player = fakes.player.access();
    environment.core.port = 0;
    environment.core.watching.confirmingTimer = fakes.confirming.timers();
    environment.core.watching.burstTimer = fakes.burst.timers();
    // Each delegate records alerts and addresses of its own; what the desktop reports carries over.
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->hasTray = fakes.desktop->hasTray;
    desktop->reportsMinimized = fakes.desktop->reportsMinimized;
    fakes.desktop = desktop;
    environment.desktop = std::make_unique<StandInDesktop>(fakes.desktop);
    auto loginItems = std::make_unique<FakeLoginItems>();
    fakes.loginItems = loginItems.get();
    environment.loginItems = std::move(loginItems);
    environment.system = std::make_unique<FakeSystem>(fakes.platform);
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

::testing::AssertionResult processEventsUntil(const std::function<bool()>& condition,
                                              std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count()) {
            return ::testing::AssertionFailure()
                   << "still not so after " << timeout.count() << " ms of events";
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return ::testing::AssertionSuccess();
}

bool acceptsConnections(std::uint16_t port) {
    return !tryConnect("127.0.0.1", port);
}

}  // namespace hummingtide::testing

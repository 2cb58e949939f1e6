// Launches of the real helper in one user session: one private bus, one configuration folder and
// one runtime directory shared by every launch.
#include "app/life/single_instance.h"
#include "launched_helper.h"
#include "loopback_client.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "support/fake_spotify_player.h"
#include "support/holds_within.h"
#include "support/private_session_bus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kHelperPort = 8375;
constexpr auto kLaunchLimit = 20s;

// Something answers GET /health with 200 on the helper's port.
bool serves() {
    if (tryConnect("127.0.0.1", kHelperPort)) {
        return false;
    }
    return statusOf(exchange(kHelperPort, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) ==
           200;
}

class SingleHelperTest : public LaunchedHelper {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.isValid());
        ASSERT_TRUE(QDir(session_.path()).mkdir(QStringLiteral("config")));
        // A runtime directory belongs to the user alone.
        ASSERT_TRUE(QDir(session_.path()).mkdir(QStringLiteral("runtime")));
        ASSERT_TRUE(QFile::setPermissions(runtimeDirectory(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override {
        for (const auto& helper : helpers_) {
            if (helper->state() != QProcess::NotRunning) {
                helper->kill();
                helper->waitForFinished();
            }
        }
        LaunchedHelper::TearDown();
    }

    QString runtimeDirectory() const { return session_.filePath(QStringLiteral("runtime")); }

    // Starts the helper as the desktop would, in this session, with `variables` set on top.
    QProcess& launchHelper(const std::vector<std::pair<QString, QString>>& variables = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           session_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        auto helper = std::make_unique<QProcess>();
        helper->setProcessEnvironment(environment);
        helper->setProgram(QStringLiteral(HUMMINGTIDE_HELPER_PATH));
        helper->start();
        helpers_.push_back(std::move(helper));
        return *helpers_.back();
    }

    // The launch ended by itself with status 0 (no alert can be waiting on the offscreen
    // platform: nobody would dismiss it).
    static void expectHandsOver(QProcess& helper) {
        ASSERT_TRUE(processEventsUntil([&] { return helper.state() == QProcess::NotRunning; },
                                       kLaunchLimit))
            << "the launch is still running";
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    }

    static bool becomesServing() { return processEventsUntil(serves, kLaunchLimit); }

    PrivateSessionBus bus_;
    QTemporaryDir session_;
    std::vector<std::unique_ptr<QProcess>> helpers_;
};

TEST_F(SingleHelperTest, LaterLaunchBringsTheRunningHelpersWindowBackAndEnds) {
    auto instance = std::make_unique<SingleInstance>(runtimeDirectory());
    ASSERT_EQ(instance->claim(), SingleInstance::Claim::kOwned);
    delegate = std::make_unique<AppDelegate>(fakeEnvironment(fakes), std::move(instance));
    installDelegate(*QApplication::instance(), *delegate);
    ASSERT_TRUE(processEventsUntil([] {
        const QWidget* shown = topLevelWidget("helperWindow");
        return shown != nullptr && shown->isVisible();
    }));
    part<QPushButton>("hideButton").click();
    ASSERT_FALSE(window().isVisible());

    expectHandsOver(launchHelper());
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(fakes.desktop->alerts.empty());
}

TEST_F(SingleHelperTest, TwoLaunchesAtOnceLeaveOneServingHelper) {
    QProcess& first = launchHelper();
    QProcess& second = launchHelper();
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning;
        },
        kLaunchLimit));
    QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess& running = &ended == &first ? second : first;
    expectHandsOver(ended);
    EXPECT_TRUE(becomesServing());
    EXPECT_EQ(running.state(), QProcess::Running);
}

TEST_F(SingleHelperTest, LaunchesOneAfterAnotherAndAfterAKilledHelper) {
    QProcess& first = launchHelper();
    ASSERT_TRUE(becomesServing());
    expectHandsOver(launchHelper());
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(serves());

    // Killed, the helper leaves its socket behind; a lock left by a launch that died while it
    // looked for a helper is stale as well.
    const qint64 killedPid = first.processId();
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    const QDir runtime(runtimeDirectory());
    ASSERT_TRUE(
        QFileInfo::exists(runtime.filePath(QStringLiteral("app.hummingtide.helper.socket"))));
    QFile staleLock(runtime.filePath(QStringLiteral("app.hummingtide.helper.lock")));
    ASSERT_TRUE(staleLock.open(QIODevice::WriteOnly));
    staleLock.write(QByteArray::number(killedPid) + "\nhummingtide-helper\n" +
                    QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
                    '\n' + QSysInfo::bootUniqueId() + '\n');
    staleLock.close();

    QProcess& next = launchHelper();
    EXPECT_TRUE(becomesServing());
    EXPECT_EQ(next.state(), QProcess::Running);
    expectHandsOver(launchHelper());
    EXPECT_EQ(next.state(), QProcess::Running);
}

// Logout (SIGTERM), Ctrl+C in a terminal (SIGINT) and a closed terminal (SIGHUP) quit as the Quit
// command does: status 0, the port and the single-instance socket given back, so the next launch
// finds nothing to clean up.
TEST_F(SingleHelperTest, TerminationSignalsQuitAsTheQuitCommandDoes) {
    const QDir runtime(runtimeDirectory());
    const QString socket = runtime.filePath(QStringLiteral("app.hummingtide.helper.socket"));
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        QProcess& helper = launchHelper();
        ASSERT_TRUE(becomesServing());
        ASSERT_TRUE(QFileInfo::exists(socket));

        ASSERT_EQ(::kill(static_cast<pid_t>(helper.processId()), signalNumber), 0);
        ASSERT_TRUE(processEventsUntil([&] { return helper.state() == QProcess::NotRunning; },
                                       kLaunchLimit));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_TRUE(static_cast<bool>(tryConnect("127.0.0.1", kHelperPort)))
            << "the port is still taken";
    }
}

// The helper (in this process) quits while its frozen player holds a reading, so quitting waits
// for the reading's limit after the event loop has ended; a launch in that moment must become the
// session's helper, and stay the only one once the old helper is gone.
TEST_F(SingleHelperTest, LaunchDuringASlowQuitBecomesTheOneHelper) {
    FakeSpotifyPlayer player;
    launchPlaying(player, spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                               {"Sigur Rós"}, "Takk...", 268000000));
    auto instance = std::make_unique<SingleInstance>(runtimeDirectory());
    ASSERT_EQ(instance->claim(), SingleInstance::Claim::kOwned);
    AppEnvironment environment = fakeEnvironment(fakes);
    environment.player = makeMprisPlayerAccess(sessionBusAddressFromEnvironment(), 1s);
    environment.core.watching.burstTimer = LoopTimer::onLoop;
    environment.core.port = kServerPort;  // the helper's own port
    delegate = std::make_unique<AppDelegate>(std::move(environment), std::move(instance));
    installDelegate(*QApplication::instance(), *delegate);

    QProcess* launch = nullptr;
    bool launchServed = false;
    bool readingHeldAtQuit = false;
    QObject::connect(delegate.get(), &AppDelegate::stoppedServing, [&] {
        // The event loop has ended and the reading is yet to be waited for.
        readingHeldAtQuit = player.heldCalls() > 0;
        launch = &launchHelper();
        launchServed = holdsWithin(serves, kLaunchLimit, 20ms);
    });
    QTimer::singleShot(0, [&] {
        if (!serves()) {
            QApplication::quit();
            return;
        }
        player.setHolding(true);
        delegate->core().playback().getPlayback([](const PlaybackReading&) {});
        if (player.waitForHeldCall(5s)) {
            delegate->quit();
        } else {
            QApplication::quit();
        }
    });
    QApplication::exec();
    ASSERT_NE(launch, nullptr) << "the helper never served or its reading was not held";
    EXPECT_TRUE(readingHeldAtQuit);
    EXPECT_TRUE(launchServed) << launch->readAllStandardError().toStdString();

    // The old helper ends, as its process would.
    delegate.reset();
    player.setHolding(false);
    // Its start was reported while no event loop ran.
    ASSERT_TRUE(launch->waitForStarted());
    EXPECT_EQ(launch->state(), QProcess::Running);
    EXPECT_TRUE(serves());
    expectHandsOver(launchHelper());
    EXPECT_EQ(launch->state(), QProcess::Running);
}

// No display Qt can use: a Wayland session it cannot reach (or whose plugin is missing), a
// platform that does not exist. The helper ends, as Qt ends it, and says what to do first.
TEST_F(SingleHelperTest, StartWithoutAUsableDisplaySaysWhatToInstall) {
    const std::pair<QString, QString> platforms[] = {
        {QStringLiteral("wayland"), QStringLiteral("no-compositor-here")},
        {QStringLiteral("no-such-platform"), QString()},
    };
    for (const auto& [platform, display] : platforms) {
        SCOPED_TRACE(platform.toStdString());
        QProcess& helper = launchHelper({{QStringLiteral("QT_QPA_PLATFORM"), platform},
                                         {QStringLiteral("WAYLAND_DISPLAY"), display}});
        ASSERT_TRUE(helper.waitForFinished(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kLaunchLimit).count())));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
        const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("platform plugin"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral(
            "Hummingtide Helper could not open its window: no display it can use was found. On a "
            "Wayland desktop, install the package qt6-wayland")))
            << errors.toStdString();
        EXPECT_FALSE(serves());
    }
}

}  // namespace
}  // namespace hummingtide::testing

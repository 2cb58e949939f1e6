#include "app/life/single_instance.h"
#include "app/life/launch_request.h"
#include "app_test_support.h"
#include "support/scoped_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <vector>

namespace hummingtide::testing {
namespace {

const QString kSocketName = QStringLiteral("app.hummingtide.helper.socket");

// The launch's activation token leaves the environment as it is read, at start, so that nothing
// changes the environment later and nothing the helper starts inherits the token. The startup id
// stays for Qt's X11 platform, which takes it itself.
TEST(LaunchTokensTest, TheActivationTokenIsTakenOutOfTheEnvironmentAndTheStartupIdLeft) {
    const ScopedEnvironment token("XDG_ACTIVATION_TOKEN", "t0k3n");
    const ScopedEnvironment startupId("DESKTOP_STARTUP_ID", "id_TIME1");
    const LaunchTokens tokens = LaunchTokens::takeFromEnvironment();
    EXPECT_EQ(tokens, (LaunchTokens{.activationToken = "t0k3n", .startupId = "id_TIME1"}));
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    EXPECT_STREQ(std::getenv("DESKTOP_STARTUP_ID"), "id_TIME1");
}

// A launch in `directory` on a thread of its own, while the test's thread serves the helper.
SingleInstance::Claim claimFrom(const QString& directory, const LaunchTokens& tokens = {}) {
    auto launch = std::async(std::launch::async, [directory, tokens] {
        SingleInstance instance(directory);
        return instance.claim(tokens);
    });
    EXPECT_TRUE(processEventsUntil(
        [&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return launch.get();
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        ASSERT_EQ(helper_.claim(), SingleInstance::Claim::kOwned);
        QObject::connect(&helper_, &SingleInstance::windowRequested,
                         [this](const LaunchTokens& tokens) { requests_.push_back(tokens); });
    }

    // Sends `request` as a later launch would, in pieces of `pieceSize` bytes, and returns what
    // the helper answered before it closed the connection.
    QByteArray send(const QByteArray& request, qsizetype pieceSize = 4096) {
        QLocalSocket launch;
        launch.connectToServer(directory_.filePath(kSocketName));
        EXPECT_TRUE(launch.waitForConnected(5000));
        QByteArray answer;
        for (qsizetype sent = 0; sent < request.size(); sent += pieceSize) {
            // The helper may have answered before the last piece.
            answer += launch.readAll();
            if (launch.state() != QLocalSocket::ConnectedState) {
                break;
            }
            launch.write(request.mid(sent, pieceSize));
            launch.waitForBytesWritten(1000);
            // The helper sees the request come in piece by piece.
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(processEventsUntil([&] {
            answer += launch.readAll();
            return launch.state() == QLocalSocket::UnconnectedState;
        }));
        return answer + launch.readAll();
    }

    QTemporaryDir directory_;
    SingleInstance helper_{directory_.path()};
    std::vector<LaunchTokens> requests_;
};

TEST_F(SingleInstanceTest, LaterLaunchHandsOverWithItsLaunchersTokens) {
    const LaunchTokens cases[] = {
        {},
        {.activationToken = "gnome-shell/Hummingtide Helper/2186-13-host_TIME123"},
        {.startupId = "host;1734361234;654321;2186_TIME4242"},
        {.activationToken = "a1b2c3", .startupId = "x11-id_TIME7"},
    };
    for (const LaunchTokens& tokens : cases) {
        SCOPED_TRACE(showRequest(tokens).toStdString());
        requests_.clear();
        EXPECT_EQ(claimFrom(directory_.path(), tokens), SingleInstance::Claim::kHandedOver);
        EXPECT_EQ(requests_, std::vector<LaunchTokens>{tokens});
    }
}

TEST_F(SingleInstanceTest, AnswersTheShowRequestsOnlyAndKeepsServing) {
    const LaunchTokens token{.activationToken = "t0k3n"};
    struct Case {
        QByteArray request;
        QByteArray answer;
        std::vector<LaunchTokens> requests;  // the window requests it makes
    };
    const Case cases[] = {
        {"quit\n", "", {}},
        {"show me everything\n", "", {}},
        {"show 3\n\n", "", {}},
        {"show\n", "", {}},
        {"show 2\n\n", "shown\n", {{}}},
        {"show 2\nXDG_ACTIVATION_TOKEN=t0k3n\n\n", "shown\n", {token}},
        // Fields it does not know, and lines without a value, are passed over.
        {"show 2\nCOLOUR=teal\nXDG_ACTIVATION_TOKEN=t0k3n\nDESKTOP_STARTUP_ID=\n\n",
         "shown\n",
         {token}},
        // A token with control characters is no token.
        {"show 2\nXDG_ACTIVATION_TOKEN=t0\tk3n\n\n", "shown\n", {{}}},
        {"show 2\nXDG_ACTIVATION_TOKEN=" + QByteArray(5000, 'x') + "\n\n", "", {}},
    };
    for (const Case& c : cases) {
        // The longer form may come in pieces; the helper waits for its end.
        const bool longForm = c.request.startsWith("show 2\n");
        for (const qsizetype pieceSize : {qsizetype{4096}, longForm ? qsizetype{3} : 4096}) {
            SCOPED_TRACE(c.request.left(80).toStdString() + " in pieces of " +
                         std::to_string(pieceSize));
            requests_.clear();
            EXPECT_EQ(send(c.request, pieceSize), c.answer);
            EXPECT_EQ(requests_, c.requests);
        }
    }
}

TEST(LaunchRequestTest, TokensAreSentOnlyWhenTheyFitOnALine) {
    EXPECT_EQ(showRequest({}), "show 2\n\n");
    EXPECT_EQ(showRequest({.activationToken = "abc", .startupId = "id_TIME1"}),
              "show 2\nXDG_ACTIVATION_TOKEN=abc\nDESKTOP_STARTUP_ID=id_TIME1\n\n");
    EXPECT_EQ(showRequest({.activationToken = "a\nb", .startupId = ""}), "show 2\n\n");
}

TEST_F(SingleInstanceTest, HelperThatStoppedListeningLeavesTheSessionToTheNextLaunch) {
    helper_.stopListening();
    EXPECT_FALSE(QFileInfo::exists(directory_.filePath(kSocketName)));
    SingleInstance next(directory_.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::kOwned);
    EXPECT_TRUE(requests_.empty());
}

// Stand-ins for other helpers at the socket, each serving its connections its own way.
class OtherHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        ASSERT_TRUE(other_.listen(directory_.filePath(kSocketName)));
    }

    void serveWith(std::function<void(QLocalSocket&)> serve) {
        QObject::connect(&other_, &QLocalServer::newConnection, [this, serve] {
            while (QLocalSocket* connection = other_.nextPendingConnection()) {
                ++connections_;
                serve(*connection);
            }
        });
    }

    QTemporaryDir directory_;
    QLocalServer other_;
    int connections_ = 0;
};

// A helper on its way out: it takes the launch's connection, closes it unanswered and is gone.
TEST_F(OtherHelperTest, LaunchThatAQuittingHelperLeftUnansweredBecomesTheHelper) {
    serveWith([this](QLocalSocket& connection) {
        connection.abort();
        other_.close();
    });
    EXPECT_EQ(claimFrom(directory_.path()), SingleInstance::Claim::kOwned);
    EXPECT_EQ(connections_, 1);
}

// A helper that takes every request and closes it unanswered, without going away: each attempt
// sends the same request, with its token, and the launch ends without having handed over.
TEST_F(OtherHelperTest, AHelperThatNeverAnswersIsAskedAgainWithTheSameRequestThenGivenUpOn) {
    std::vector<QByteArray> received;
    serveWith([&received](QLocalSocket& connection) {
        QObject::connect(&connection, &QLocalSocket::readyRead, [&connection, &received] {
            received.push_back(connection.readAll());
            connection.disconnectFromServer();
        });
    });
    const LaunchTokens tokens{.activationToken = "t0k3n"};
    EXPECT_EQ(claimFrom(directory_.path(), tokens), SingleInstance::Claim::kNoAnswer);
    ASSERT_GE(received.size(), 2U);
    for (const QByteArray& request : received) {
        EXPECT_EQ(request, showRequest(tokens));
    }
}

}  // namespace
}  // namespace hummingtide::testing

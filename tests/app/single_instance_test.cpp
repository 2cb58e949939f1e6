#include "app/single_instance.h"
#include "app_test_support.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace hummingtide::testing {
namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        ASSERT_EQ(helper_.claim(), SingleInstance::Claim::kOwned);
        QObject::connect(&helper_, &SingleInstance::windowRequested, [this] { ++requests_; });
    }

    // Sends `request` as a later launch would and returns what the helper answered before it
    // closed the connection.
    QByteArray send(const QByteArray& request) {
        QLocalSocket launch;
        launch.connectToServer(
            directory_.filePath(QStringLiteral("app.hummingtide.helper.socket")));
        EXPECT_TRUE(launch.waitForConnected(5000));
        launch.write(request);
        QByteArray answer;
        EXPECT_TRUE(processEventsUntil([&] {
            answer += launch.readAll();
            return launch.state() == QLocalSocket::UnconnectedState;
        }));
        return answer + launch.readAll();
    }

    QTemporaryDir directory_;
    SingleInstance helper_{directory_.path()};
    int requests_ = 0;
};

TEST_F(SingleInstanceTest, LaterLaunchInTheSameDirectoryHandsOver) {
    auto later = std::async(std::launch::async, [this] {
        SingleInstance launch(directory_.path());
        return launch.claim();
    });
    ASSERT_TRUE(processEventsUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), SingleInstance::Claim::kHandedOver);
    EXPECT_EQ(requests_, 1);
}

TEST_F(SingleInstanceTest, AnswersTheShowRequestOnlyAndKeepsServing) {
    struct Case {
        QByteArray request;
        QByteArray answer;
        int requestsSoFar;  // window requests counted over all connections
    };
    const Case cases[] = {
        {"quit\n", "", 0},
        {"show me everything\n", "", 0},
        {"show\n", "shown\n", 1},
        {"show\nshow\n", "shown\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        EXPECT_EQ(send(c.request), c.answer);
        EXPECT_EQ(requests_, c.requestsSoFar);
    }
}

TEST_F(SingleInstanceTest, HelperThatStoppedListeningLeavesTheSessionToTheNextLaunch) {
    helper_.stopListening();
    EXPECT_FALSE(
        QFileInfo::exists(directory_.filePath(QStringLiteral("app.hummingtide.helper.socket"))));
    SingleInstance next(directory_.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::kOwned);
    EXPECT_EQ(requests_, 0);
}

// A helper on its way out: it takes the launch's connection, closes it unanswered and is gone.
TEST(SingleInstanceLaunchTest, LaunchThatAQuittingHelperLeftUnansweredBecomesTheHelper) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QLocalServer quitting;
    ASSERT_TRUE(
        quitting.listen(directory.filePath(QStringLiteral("app.hummingtide.helper.socket"))));
    int dropped = 0;
    QObject::connect(&quitting, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* connection = quitting.nextPendingConnection()) {
            connection->abort();
            ++dropped;
        }
        quitting.close();
    });

    auto launch = std::async(std::launch::async, [&directory] {
        SingleInstance instance(directory.path());
        return instance.claim();
    });
    ASSERT_TRUE(processEventsUntil(
        [&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(launch.get(), SingleInstance::Claim::kOwned);
    EXPECT_EQ(dropped, 1);
}

}  // namespace
}  // namespace hummingtide::testing

#include "common/serial_queue.h"
#include "core/helper_core.h"
#include "loopback_client.h"
#include "playback/playback_service.h"
#include "server/connection_manager.h"
#include "server/http_exchange.h"
#include "server/local_playback_server.h"
#include "server/request_handler.h"
#include "support/holds_within.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>
#include <asio/ip/tcp.hpp>

#include <poll.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

// A server whose head deadline is short enough for a test.
class HeadDeadlineTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::milliseconds kDeadline{1000};

    void SetUp() override { ASSERT_TRUE(core.serve()); }
    void TearDown() override { player.release(); }

    std::uint16_t port() { return core.server()->port(); }

    StandInPlayer player;
    HelperCore core{player.access(), {.port = 0, .headDeadline = kDeadline}};
};

TEST_F(HeadDeadlineTest, ASilentConnectionIsClosedUnanswered) {
    LoopbackClient silent(port());
    EXPECT_EQ(silent.readUntilClosed(10 * kDeadline), std::optional<std::string>(""));
}

TEST_F(HeadDeadlineTest, AConnectionThatTricklesItsHeadIsClosedUnanswered) {
    LoopbackClient trickling(port());
    const std::string head = "GET /health HTTP/1.1\r\nUser-Agent: " + std::string(200, 'x');
    std::size_t sent = 0;
    // Each byte comes well within the deadline; the head as a whole never does.
    try {
        while (sent < head.size() && trickling.staysQuietFor(kDeadline / 8)) {
            trickling.send(head.substr(sent, 1));
            ++sent;
        }
    } catch (const std::system_error&) {
        // The server closed while a byte was on its way.
    }
    EXPECT_LT(sent, head.size()) << "the connection outlived its deadline";
    EXPECT_GT(sent, 2U);
    EXPECT_EQ(trickling.readUntilClosed(10 * kDeadline), std::optional<std::string>(""));
    EXPECT_EQ(player.readings(), 0);
}

TEST_F(HeadDeadlineTest, AHeadCompletedInTimeIsAnsweredAndMayWaitForItsReadingPastTheDeadline) {
    LoopbackClient health(port());
    health.send("GET /health HTTP/1.1\r\n");
    std::this_thread::sleep_for(kDeadline / 4);
    health.send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(statusOf(health.readUntilClosed().value_or("")), 200);

    // Once the head is complete the deadline no longer applies: the answer may take longer.
    player.hold();
    LoopbackClient playbackClient(port());
    playbackClient.send("GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(player.waitForReadings(1));
    EXPECT_TRUE(playbackClient.staysQuietFor(2 * kDeadline));
    player.release();
    EXPECT_EQ(bodyOf(playbackClient.readUntilClosed().value_or("")),
              R"({"playback":null,"reason":"notRunning"})");
}

// An expired timer cannot be cancelled: when the deadline passes while the server's queue is
// busy and the rest of the head arrives meanwhile, the read and the deadline become ready in the
// same turn, the read first. The connection runs on a queue of the test's own so that the test
// can keep it busy for exactly that moment, as other connections would.
TEST(HeadDeadlineRace, AHeadCompletedAsTheDeadlineFiresIsStillAnswered) {
    constexpr std::chrono::milliseconds kDeadline{100};
    StandInPlayer player;
    player.hold();
    HelperCore core(player.access(), {.port = 0});
    const auto queue = std::make_shared<SerialQueue>("app.hummingtide.helper.server.test");
    asio::ip::tcp::acceptor acceptor(queue->context(), {asio::ip::address_v4::loopback(), 0});
    const std::uint16_t port = acceptor.local_endpoint().port();
    const auto connections = std::make_shared<ConnectionManager>(
        queue, RequestHandler(core.watchers()->playback(), port), core.watchers(), kDeadline,
        kStreamKeepAlive);

    LoopbackClient client(port);
    client.send("GET /playback HTTP/1.1\r\n");
    asio::ip::tcp::socket accepted = acceptor.accept();
    const int serverSide = accepted.native_handle();
    const auto acceptedAt = std::chrono::steady_clock::now();
    queue->post([socket = std::move(accepted), connections]() mutable {
        connections->accept(std::move(socket));  // waits for the rest of the head
    });
    // The readiness the socket had when it was accepted is used up before the queue is held, so
    // that the rest of the head is found in the same pass as the expired deadline; otherwise the
    // read can run first on that stale readiness and the race is missed.
    queue->drain();
    std::promise<void> resume;
    queue->post([resumed = resume.get_future()] { resumed.wait(); });

    // The deadline is a time, so this waits for the time, with room for the timer to be late.
    std::this_thread::sleep_until(acceptedAt + 3 * kDeadline);
    client.send("\r\n");
    ASSERT_TRUE(holdsWithin([serverSide] {
        pollfd readable{.fd = serverSide, .events = POLLIN, .revents = 0};
        return ::poll(&readable, 1, 0) == 1;
    })) << "the rest of the head never reached the server's socket";
    resume.set_value();

    ASSERT_TRUE(player.waitForReadings(1)) << "the complete head was not answered";
    queue->drain();  // the expired deadline's handler has run by now
    player.release();
    EXPECT_EQ(bodyOf(client.readUntilClosed().value_or("")),
              R"({"playback":null,"reason":"notRunning"})");
    queue->runAndWait([&connections] { connections->closeAll(); });
}

// Idle and unfinished connections cannot pile up: one more than the bound closes the oldest of
// them unanswered, the others keep waiting for their heads, and a request whose head comes at
// once is answered without taking anyone's place.
TEST_F(HeadDeadlineTest, ConnectionsWaitingForTheirHeadAreBoundedOldestFirst) {
    const std::string partHead = "GET /health HTTP/1.1\r\n";
    const std::string health = "GET /health HTTP/1.1\r\n\r\n";
    std::vector<std::unique_ptr<LoopbackClient>> waiting;
    for (std::size_t i = 0; i < kMostConnectionsWithoutHead; ++i) {
        waiting.push_back(std::make_unique<LoopbackClient>(port()));
        waiting.back()->send(partHead);
    }
    // Accepted in order: once a later request is answered, every one above is waiting. Being
    // answered at once, it closed nobody.
    ASSERT_EQ(statusOf(exchange(port(), health)), 200);
    ASSERT_TRUE(waiting.front()->staysQuietFor(100ms)) << "closed although within the bound";

    LoopbackClient newest(port());
    newest.send(partHead);
    ASSERT_EQ(statusOf(exchange(port(), health)), 200);
    EXPECT_EQ(waiting.front()->readUntilClosed(2s), std::optional<std::string>(""))
        << "the oldest was not closed unanswered";
    EXPECT_TRUE(waiting[1]->staysQuietFor(100ms)) << "more than the oldest was closed";

    // Those kept are answered as their heads complete.
    for (LoopbackClient* client : {waiting[1].get(), waiting.back().get(), &newest}) {
        client->send("\r\n");
        EXPECT_EQ(statusOf(client->readUntilClosed().value_or("")), 200);
    }
}

}  // namespace
}  // namespace hummingtide::testing

#include "server/accept_errors.h"
#include "server_fixture.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <cerrno>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using ListenerTest = ServerTest;

TEST_F(ListenerTest, TakenPortFailsConstruction) {
    try {
        LocalPlaybackServer second(playback, core->watchers(), port(), kHeadDeadline);
        FAIL() << "a second server bound the same port";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::address_in_use);
    }
    // The first server is unharmed.
    EXPECT_EQ(statusOf(exchange(port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
}

TEST(ListenerConstruction, PortHeldByAnotherProgramOnAnyAddressLeavesTheCoreWithoutServer) {
    asio::io_context context;
    asio::ip::tcp::acceptor other(context);
    other.open(asio::ip::tcp::v4());
    other.bind({asio::ip::address_v4::any(), 0});
    other.listen();
    HelperCore core(StandInPlayer().access(), {.port = other.local_endpoint().port()});
    EXPECT_FALSE(core.serve());
    EXPECT_EQ(core.server(), nullptr);
}

TEST_F(ListenerTest, OnlyTheIpv4LoopbackAddressIsServed) {
    EXPECT_FALSE(tryConnect("127.0.0.1", port()));
    EXPECT_EQ(tryConnect("127.0.0.2", port()), std::errc::connection_refused);
    EXPECT_TRUE(tryConnect("::1", port())) << "served on the IPv6 loopback address";
}

TEST_F(ListenerTest, CancelStopsListeningButAnswersAcceptedConnections) {
    player.hold();
    LoopbackClient waiting(port());
    waiting.send("GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(player.waitForReadings(1));

    core->stopServing();
    EXPECT_EQ(tryConnect("127.0.0.1", port()), std::errc::connection_refused);

    player.release();
    EXPECT_EQ(bodyOf(waiting.readUntilClosed().value_or("")),
              R"({"playback":null,"reason":"notRunning"})");
}

TEST_F(ListenerTest, PlaybackAnswerAfterTheServerHasGoneClosesUnanswered) {
    player.hold();
    LoopbackClient waiting(port());
    waiting.send("GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(player.waitForReadings(1));

    core.reset();
    player.release();
    EXPECT_EQ(waiting.readUntilClosed(), std::optional<std::string>(""));
}

TEST_F(ListenerTest, PendingReadAfterTheServerHasGoneClosesUnanswered) {
    LoopbackClient reading(port());
    reading.send("GET /health HTTP/1.1\r\n");
    // Connections are accepted in order: once a later one is answered, the first is reading.
    EXPECT_EQ(statusOf(exchange(port(), "GET /health HTTP/1.1\r\n\r\n")), 200);

    core.reset();
    reading.send("\r\n");
    EXPECT_EQ(reading.readUntilClosed(), std::optional<std::string>(""));
}

TEST(AcceptErrors, OnlyShortagesAndFailedPendingConnectionsAreTransient) {
    // Out of descriptors or buffers, a connection aborted before it was taken, or a pending
    // connection's own network error, which accept() may pass on.
    std::vector<int> transient{EMFILE,       ENFILE,       ENOBUFS,    ENOMEM,
                               ECONNABORTED, ENETDOWN,     EPROTO,     ENOPROTOOPT,
                               EHOSTDOWN,    EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH};
#if defined(ENONET)
    transient.push_back(ENONET);
#endif
    for (const int error : transient) {
        EXPECT_TRUE(isTransientAcceptError({error, asio::error::get_system_category()})) << error;
    }
    for (const int error : {EINVAL, EBADF, ENOTSOCK, EPERM}) {
        EXPECT_FALSE(isTransientAcceptError({error, asio::error::get_system_category()})) << error;
    }
}

}  // namespace
}  // namespace hummingtide::testing
